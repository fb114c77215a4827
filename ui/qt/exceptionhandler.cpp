#include "exceptionhandler.h"

#include <QMessageBox>

#include <exception>

void handleException(QWidget *mainWindow)
{
    QString message;
    try {
        throw;
    } catch (const std::exception &failure) {
        message = QString::fromUtf8(failure.what());
    } catch (...) {
        message = QStringLiteral("Errore sconosciuto");
    }
    QMessageBox::critical(mainWindow, QString(), message);
}
