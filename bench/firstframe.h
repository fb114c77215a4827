#pragma once

// Reports the moment a window's first frame is on the screen, on the system-wide
// monotonic clock, with the peak resident memory at that moment, then quits:
// "first_frame <nanoseconds> <peak kB>".

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

class FirstFrame : public QObject {
public:
    explicit FirstFrame(QWidget *window)
    {
        window->winId();
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The widget paints and flushes while the expose is handled; what is queued
        // now runs once the frame is out.
        if (event->type() == QEvent::Expose && !reported) {
            reported = true;
            QMetaObject::invokeMethod(this, &FirstFrame::report, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static void report()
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

    bool reported = false;
};
