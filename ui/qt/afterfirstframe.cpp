/*
 * An event filter waits for the window's first paint, then a zero timer runs the work once and the
 * filter deletes itself.
 */
#include "afterfirstframe.h"

#include <QBasicTimer>
#include <QEvent>
#include <QWidget>

namespace {

class AfterFirstFrame : public QObject {
public:
    AfterFirstFrame(QWidget *window, std::function<void()> work) : QObject(window), window(window), work(std::move(work))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The frame is flushed as the paint is handled; a zero timer runs after it.
        if (event->type() == QEvent::Paint) {
            window->removeEventFilter(this);
            timer.start(0, this);
        }
        return false;
    }

    void timerEvent(QTimerEvent *) override
    {
        // The timer repeats until stopped, so work that runs its own event loop would otherwise be
        // entered again.
        timer.stop();
        work();
        deleteLater();
    }

private:
    QWidget *window;
    std::function<void()> work;
    QBasicTimer timer;
};

} // namespace

void afterFirstFrame(QWidget *window, std::function<void()> work)
{
    // The window owns the filter as its parent: if it is destroyed before the timer fires, the
    // work never runs.
    new AfterFirstFrame(window, std::move(work));
}
