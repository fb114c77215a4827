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

inline QStringList knownPrimesRepeated(int times, int firstRunLines = int(knownPrimes.size()))
{
    QStringList lines;
    for (int run = 0; run < times; ++run) {
        const int take = run == 0 ? firstRunLines : int(knownPrimes.size());
        for (int i = 0; i < take; ++i)
            lines << QString::fromLatin1(knownPrimes[i].data(), qsizetype(knownPrimes[i].size()));
    }
    return lines;
}

// Runs a task once the event loop turns again: inside the loop of a message box
// that the next step opens.
template <typename Task>
void whenTheLoopTurns(QObject *context, Task task)
{
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [timer, task] {
        timer->deleteLater();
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
