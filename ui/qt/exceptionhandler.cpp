#include "exceptionhandler.h"

#include <QBasicTimer>
#include <QEvent>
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

// Builds the box once the main window has first been painted, so that it does not
// hold up the first frame.
class FailureBoxPreparation : public QObject {
public:
    explicit FailureBoxPreparation(QWidget *mainWindow) : QObject(mainWindow), mainWindow(mainWindow)
    {
        mainWindow->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            mainWindow->removeEventFilter(this);
            preparation.start(0, this);
        }
        return false;
    }

    void timerEvent(QTimerEvent *) override
    {
        preparation.stop();
        failureBox(mainWindow);
        deleteLater();
    }

private:
    QWidget *mainWindow;
    QBasicTimer preparation;
};

} // namespace

void prepareExceptionHandling(QWidget *mainWindow)
{
    new FailureBoxPreparation(mainWindow);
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
