#include "primi.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>

#include <cstdio>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace {

bool hasWaylandPlugin()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("*qwayland*")}, QDir::Files).isEmpty();
}

// What keeps the toolkit from opening a window, in the terms of the user's session.
QByteArray missingDisplay()
{
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray x11 = qgetenv("DISPLAY");
    if (wayland.isEmpty() && x11.isEmpty())
        return "no display (neither WAYLAND_DISPLAY nor DISPLAY is set)";
    if (!wayland.isEmpty() && !hasWaylandPlugin())
        return "Qt's Wayland platform plugin is missing (install the package qt6-wayland)"
               + (x11.isEmpty() ? QByteArray() : " and the display " + x11 + " cannot be opened");
    return "no usable display (" + (wayland.isEmpty() ? "DISPLAY=" + x11 : "WAYLAND_DISPLAY=" + wayland)
           + " cannot be opened)";
}

// Without a display the toolkit cannot start and would abort with a core dump;
// say so plainly and fail instead.
void failWithoutDisplay(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "primi: cannot open a window: %s\n", missingDisplay().constData());
        std::_Exit(EXIT_FAILURE);
    }
}

// Qt 6.4's Wayland back-end can hang for ever while it stops its two event threads:
// when the machine is busy, the first can quit with a read still prepared for it,
// and the second then waits on that read. Once the window is gone nothing of the
// program is left to tear down, so on Wayland the program ends there.
[[noreturn]] void endWithoutToolkitTeardown(int exitCode)
{
#ifdef __SANITIZE_ADDRESS__
    __lsan_do_leak_check(); // the leak check that would have run at exit
#endif
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace

int main(int argc, char *argv[])
{
    const QtMessageHandler standardHandler = qInstallMessageHandler(failWithoutDisplay);
    QApplication application(argc, argv);
    qInstallMessageHandler(standardHandler);
    // Lets the desktop match the window with the program's launcher and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.primi.TrovaNumeriPrimi"));

    int exitCode = 0;
    {
        TForm1 window;
        Form1 = &window;
        window.show();
        exitCode = application.exec();
        Form1 = nullptr;
    }
    if (QGuiApplication::platformName().startsWith(u"wayland"))
        endWithoutToolkitTeardown(exitCode);
    return exitCode;
}
