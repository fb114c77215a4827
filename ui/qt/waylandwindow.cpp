#include "waylandwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QVersionNumber>
#include <QWidget>
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QtGui/private/qwindow_p.h>
#endif

#include <cstdio>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Qt 6.4's Wayland back-end can crash or hang as it takes a window and then
// itself down on a busy machine. Hiding or deleting a window destroys objects
// that its frame thread may still be handling a frame for; and as the
// application ends, its first event thread can quit with a read still prepared
// for it, which the second then waits on for ever. So on Wayland a close ends the
// program as it stands, window and all: the compositor takes the window away as
// the program's connection closes, and nothing of the program is left to save.
// Qt 6.8 was measured to end cleanly; the versions between were not measured.
bool endsOnCloseOnWayland()
{
    return QLibraryInfo::version() < QVersionNumber(6, 8);
}

class EndOnClose : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        QCoreApplication::quit();
        return true;
    }
};

// A size that a compositor configures for a window in no maximised or full-screen
// state is only a suggestion (a floating window resized on sway, say), which Qt
// takes whatever the window's size limits: the window goes back to its one size.
// Where it configures a maximised or full-screen size, the protocol obliges the
// window to take it (weston ends the connection of a window that answers with its
// own size). Qt 6.8 takes it; Qt 6.4 holds the window to its size limits, so there
// they are lifted from the toolkit's window once the compositor has been told the
// window's one size, and the form stands at its designed size at the top left.
class FollowConfiguredSizes : public QObject {
public:
    explicit FollowConfiguredSizes(QWidget *window) : QObject(window), window(window)
    {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
        QWindowPrivate::get(window->windowHandle())->maximumSize = QSize(QWINDOWSIZE_MAX, QWINDOWSIZE_MAX);
#endif
        window->installEventFilter(this);
    }

protected:
    // Read as the resize comes in: the state that came with the size has been
    // handled just before it, and the form's undoing of that state is yet to run.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            window->resize(window->maximumSize());
        return false;
    }

private:
    QWidget *window;
};

[[noreturn]] void endWithoutToolkitTeardown(int exitCode)
{
#ifdef __SANITIZE_ADDRESS__
    __lsan_do_leak_check(); // the leak check that would have run at exit
#endif
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace

WaylandWindow::WaylandWindow(QWidget *window)
    : window(window), wayland(QGuiApplication::platformName().startsWith(u"wayland")),
      endsOnClose(wayland && endsOnCloseOnWayland())
{
    if (endsOnClose)
        window->installEventFilter(new EndOnClose(window));
}

void WaylandWindow::shown()
{
    if (wayland)
        new FollowConfiguredSizes(window);
}

int WaylandWindow::end(int exitCode)
{
    if (endsOnClose)
        endWithoutToolkitTeardown(exitCode);
    return exitCode;
}
