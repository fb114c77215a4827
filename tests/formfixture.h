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

// Clicks the button with the mouse and, if a message box opens, checks that the
// button's window owns it, reads it and dismisses it.
// Returns the message box's text, or a null string when none opened.
inline QString clickAndDismissMessage(QPushButton *button)
{
    QString message;
    QTimer::singleShot(0, button, [&message, button] {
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
