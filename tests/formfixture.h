#pragma once

#include "known_primes.h"
#include "listbox.h"
#include "primi.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

// What a person sees in the list.
inline QStringList linesOf(const ListBox *list)
{
    QStringList lines;
    for (int row = 0; row < list->count(); ++row)
        lines << list->line(row);
    return lines;
}

inline QString textOf(std::string_view line)
{
    return QString::fromLatin1(line.data(), qsizetype(line.size()));
}

inline QStringList knownPrimesRepeated(int times, int firstRunLines = int(knownPrimes.size()))
{
    QStringList lines;
    for (int run = 0; run < times; ++run) {
        const int take = run == 0 ? firstRunLines : int(knownPrimes.size());
        for (int i = 0; i < take; ++i)
            lines << textOf(knownPrimes[std::size_t(i)]);
    }
    return lines;
}

// A message box that no step of a test waits for would wait for a click for ever:
// once watched for, such a box fails the test as it shows, and is closed.
class UnexpectedMessageBoxes : public QObject {
public:
    static UnexpectedMessageBoxes &watch()
    {
        static UnexpectedMessageBoxes watcher;
        return watcher;
    }

    int awaited = 0; // steps that will handle a box, see whenTheLoopTurns

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *box = event->type() == QEvent::Show ? qobject_cast<QMessageBox *>(object) : nullptr;
        if (box && awaited == 0) {
            QTest::qFail(qPrintable("a message box that no step waits for: " + box->text()), __FILE__, __LINE__);
            QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }

private:
    UnexpectedMessageBoxes() { QCoreApplication::instance()->installEventFilter(this); }
};

// Held while a step of a test looks for a message box itself.
struct AwaitingMessageBox {
    AwaitingMessageBox() { ++UnexpectedMessageBoxes::watch().awaited; }
    ~AwaitingMessageBox() { --UnexpectedMessageBoxes::watch().awaited; }
    AwaitingMessageBox(const AwaitingMessageBox &) = delete;
    AwaitingMessageBox &operator=(const AwaitingMessageBox &) = delete;
};

// Runs a task once the event loop turns again: inside the loop of a message box
// that the next step opens.
template <typename Task>
void whenTheLoopTurns(QObject *context, Task task)
{
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    ++UnexpectedMessageBoxes::watch().awaited;
    QObject::connect(timer, &QTimer::timeout, context, [timer, task] {
        timer->deleteLater();
        --UnexpectedMessageBoxes::watch().awaited;
        task();
    });
    timer->start(0);
}

// Clicks the button with the mouse and, if a message box opens, checks that the
// button's window owns it, reads it and dismisses it.
// Returns the message box's text, or a null string when none opened.
inline QString clickAndDismissMessage(QPushButton *button)
{
    QString message;
    whenTheLoopTurns(button, [&message, button] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            message = box->text();
            QCOMPARE(box->parentWidget(), button->window());
            box->accept();
        }
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    return message;
}
