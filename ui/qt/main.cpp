#include "primi.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display the toolkit cannot start and would abort with a core dump;
// say so plainly and fail instead.
void failWithoutDisplay(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "primi: cannot open a window: no usable display (is DISPLAY set?)\n");
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const QtMessageHandler standardHandler = qInstallMessageHandler(failWithoutDisplay);
    QApplication application(argc, argv);
    qInstallMessageHandler(standardHandler);
    // Lets the desktop match the window with the program's launcher and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.primi.TrovaNumeriPrimi"));

    TForm1 window;
    Form1 = &window;
    window.show();
    const int exitCode = application.exec();
    Form1 = nullptr;
    return exitCode;
}
