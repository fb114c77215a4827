// Linked into a program, reports the moment its first window's first frame is on
// the screen, on the system-wide monotonic clock, with the peak resident memory at
// that moment, then quits: "first_frame <nanoseconds> <peak kB>". It starts with
// the application object, so the program's own entry runs unchanged.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

void report()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long peak = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    std::printf("first_frame %lld %ld\n", now.tv_sec * 1'000'000'000LL + now.tv_nsec, peak);
    std::fflush(stdout);
    QCoreApplication::quit();
}

class FirstFrame : public QObject {
public:
    explicit FirstFrame(QObject *parent) : QObject(parent)
    {
        reporting.setSingleShot(true);
        connect(&reporting, &QTimer::timeout, &report);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // The widget paints and flushes while the expose is handled; what is queued
        // now runs once the frame is out.
        if (event->type() == QEvent::Expose && !reported && static_cast<QWindow *>(object)->isExposed()) {
            reported = true;
            reporting.start(0);
        }
        return false;
    }

private:
    bool reported = false;
    QTimer reporting;
};

void watchFirstFrame()
{
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(new FirstFrame(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFirstFrame)
