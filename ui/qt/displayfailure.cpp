#include "displayfailure.h"

#include <QByteArray>
#include <QDir>
#include <QLibraryInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>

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

} // namespace

QtMessageHandler failPlainlyWithoutADisplay()
{
    return qInstallMessageHandler(failWithoutDisplay);
}
