#include "exceptionhandler.h"

#include <QMessageBox>

#include <exception>

namespace {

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

void prepareExceptionHandling(QWidget *mainWindow)
{
    failureBox(mainWindow);
}

void handleException(QWidget *mainWindow)
{
    // The message is read where it stands: a refused line's is a literal.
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
}
