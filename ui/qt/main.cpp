#include "displayfailure.h"
#include "exceptionhandler.h"
#include "primi.h"
#include "waylandwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    paintOnOneThread();
    const QtMessageHandler standardHandler = failPlainlyWithoutADisplay();
    QApplication application(argc, argv);
    qInstallMessageHandler(standardHandler);
    // Let the desktop match the window with the program's launcher and icon: the
    // app id on Wayland, the window's class (the launcher's StartupWMClass) on X11,
    // whatever name the program was started by.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.primi.TrovaNumeriPrimi"));
    QCoreApplication::setApplicationName(QStringLiteral("primi"));

    TForm1 window;
    Form1 = &window;
    WaylandWindow wayland(&window);
    window.show();
    wayland.shown();
    const int exitCode = application.exec();
    Form1 = nullptr;
    return wayland.end(exitCode);
}
