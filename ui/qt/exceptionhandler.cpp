#include "exceptionhandler.h"

#include <QMessageBox>

#include <sys/mman.h>

#include <cstddef>
#include <exception>

namespace {

// Showing the box for the first time maps its window and its pixels; far more
// than that, as the reserve is address space only and costs no memory.
constexpr std::size_t reserveBytes = std::size_t(16) << 20;
void *reserve = MAP_FAILED;

void takeReserve()
{
    if (reserve == MAP_FAILED)
        reserve = mmap(nullptr, reserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
}

void releaseReserve()
{
    if (reserve != MAP_FAILED && munmap(reserve, reserveBytes) == 0)
        reserve = MAP_FAILED;
}

const QString boxName = QStringLiteral("failureMessage");

QMessageBox *failureBox(QWidget *mainWindow)
{
    if (auto *box = mainWindow->findChild<QMessageBox *>(boxName, Qt::FindDirectChildrenOnly))
        return box;
    // The icon is looked up now, through the style and the icon theme, not when it is shown.
    auto *box = new QMessageBox(QMessageBox::Critical, QString(), QString(), QMessageBox::Ok, mainWindow);
    box->setObjectName(boxName);
    return box;
}

} // namespace

void prepareExceptionHandling(QWidget *mainWindow)
{
    failureBox(mainWindow);
    takeReserve();
}

void handleException(QWidget *mainWindow)
{
    releaseReserve();
    const char *message = "Errore sconosciuto";
    try {
        throw;
    } catch (const std::exception &failure) {
        message = failure.what();
    } catch (...) {
    }
    QMessageBox *box = failureBox(mainWindow);
    box->setText(QString::fromUtf8(message));
    box->exec();
    takeReserve();
}
