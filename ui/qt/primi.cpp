#include "primi.h"

#include "afterfirstframe.h"
#include "buttonaccessible.h"
#include "exceptionhandler.h"
#include "formfonts.h"
#include "listenerupdates.h"
#include "trova_primi.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QWindow>

// The pictures as compiled in: read from files, whose format Qt finds out by
// asking its image format plugins, they would have it load every one of those
// before the window's first frame.
#include "../primi-48.xpm"
#include "../primi.xpm"

TForm1 *Form1 = nullptr;

namespace {

// The window's own icon in the launcher's sizes: the pictures drawn at 32 and 48
// pixels, and the 32-pixel one enlarged pixel for pixel to 64 and 128, as for the launcher.
QIcon windowIconInLauncherSizes(const QPixmap &drawn)
{
    QIcon icon(drawn);
    icon.addPixmap(QPixmap(primi_48));
    for (const int factor : {2, 4})
        icon.addPixmap(drawn.scaled(drawn.size() * factor));
    return icon;
}

// A top-level window, to screen readers: the toolkit presents a plain widget
// as a filler even at the top, where a reader looks for a frame. And the
// window's button, which presses once for every press a reader asks for.
QAccessibleInterface *formAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TForm1") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    if (className == QLatin1String("QPushButton") && object && qobject_cast<TForm1 *>(object->parent()))
        return new ButtonAccessible(static_cast<QPushButton *>(object));
    return nullptr;
}

// The states that a window of one size does not take.
constexpr Qt::WindowStates refused = Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    QAccessible::installFactory(formAccessibleFactory);
    askForListenersOnlyWhenNeeded();
    installFormFonts();
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setBackgroundRole(QPalette::Button);
    // A form file keeps only the size of its top-level widget, not where it stands.
    move(215, 145);
    // The label is as wide as its caption in whatever font renders it.
    Label1->adjustSize();
    prepareExceptionHandling(this);
    const QPixmap drawn(primi);
    setWindowIcon(drawn);
    // On the native window only: the windows the form opens keep the form's one
    // picture, so that a message box shown when memory has run out has no four to
    // convert. And only after the first frame, which making the enlarged sizes and
    // sending all four to the display server would hold up.
    create();
    afterFirstFrame(this, [this, drawn] { windowHandle()->setIcon(windowIconInLauncherSizes(drawn)); });
}

void TForm1::Cerca_primiClick()
{
    keepMemoryInReserve();
    try {
        Trova_primi(*Lista_primi);
    } catch (...) {
        handleException(this);
    }
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A window of one size is neither maximised nor full screen, whoever asks (a
    // task bar, a script, a compositor's key): the program undoes the state.
    if (event->type() == QEvent::WindowStateChange && (windowState() & refused))
        QMetaObject::invokeMethod(this, "undoRefusedStates", Qt::QueuedConnection);
}

void TForm1::undoRefusedStates()
{
    setWindowState(windowState() & ~refused);
}
