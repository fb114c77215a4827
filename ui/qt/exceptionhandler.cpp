#include "exceptionhandler.h"

#include "afterfirstframe.h"
#include "failuretext.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QSemaphore>
#include <QThreadPool>
#include <QVersionNumber>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Memory kept back for the moment memory runs out: given back as a failure is
// reported, it leaves room for what runs next in the toolkit (the box, a screen
// reader reading the list), which ends the program where it finds none.
constexpr std::size_t reserveSize = std::size_t(256) << 10;
std::unique_ptr<std::byte[]> reserve;

// Qt's raster painting splits large fills, scalings and image conversions into
// parts for a thread pool and waits until every part is done. A part whose thread
// cannot start (a new thread's stack needs address space, which may be gone) is
// lost, and the paint then waits for ever. Qt 6.4 hands the parts to the global
// pool; Qt 6.8 to a pool of its own, which the variable QT_NO_GUI_THREADPOOL
// turns off: each paint then runs whole on the thread that asked for it. The
// versions between were not measured: 6.5 is taken as 6.4, 6.6 and 6.7 get both.
bool paintsWithTheGlobalPool()
{
    return QLibraryInfo::version() < QVersionNumber(6, 8);
}

bool paintsWithAPoolOfItsOwn()
{
    return QLibraryInfo::version() >= QVersionNumber(6, 6);
}

// Where the parts go to the global pool, every thread it may use is started
// while memory is there, and kept: painting never waits for a new thread.
void startPaintingThreads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    // Each task holds its thread until all have started, so that each gets one.
    struct Gates {
        QSemaphore started;
        QSemaphore release;
    };
    const auto gates = std::make_shared<Gates>();
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        pool->start([gates] {
            gates->started.release();
            gates->release.acquire();
        });
    }
    // A thread that cannot start at all loses its task: the bound keeps that from
    // holding up the program, and the tasks that did start are let go either way.
    gates->started.tryAcquire(threads, 10'000);
    gates->release.release(threads);
}

QMessageBox *failureBox(QWidget *mainWindow)
{
    const QString name = QStringLiteral("failureMessage");
    if (auto *box = mainWindow->findChild<QMessageBox *>(name, Qt::FindDirectChildrenOnly))
        return box;
    // The icon is looked up here, through the style and the icon theme.
    auto *box = new QMessageBox(QMessageBox::Critical, QString(), QString(), QMessageBox::Ok, mainWindow);
    box->setObjectName(name);
    return box;
}

} // namespace

void paintOnOneThread()
{
    if (paintsWithAPoolOfItsOwn())
        qputenv("QT_NO_GUI_THREADPOOL", "1");
}

void prepareExceptionHandling(QWidget *mainWindow)
{
    // Not before the first frame, which it would hold up.
    afterFirstFrame(mainWindow, [mainWindow] {
        if (paintsWithTheGlobalPool())
            startPaintingThreads();
        failureBox(mainWindow);
        keepMemoryInReserve();
    });
}

void keepMemoryInReserve()
{
    if (reserve)
        return;
    reserve.reset(new (std::nothrow) std::byte[reserveSize]);
    // Written, so that it is memory the system has given, not only addresses.
    if (reserve)
        std::memset(reserve.get(), 1, reserveSize);
}

void handleException(QWidget *mainWindow)
{
    reserve.reset();
    QMessageBox *box = failureBox(mainWindow);
    box->setText(QString::fromUtf8(currentFailureText()));
    box->exec();
}
