#include "formfixture.h"

#include <QAccessible>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <string>

// The list box on its own, filled by real searches, driven by keys, mouse and wheel.
class TestListBox : public QObject {
    Q_OBJECT

    std::unique_ptr<ListBox> list;

    // Counts whole rows only: a viewport 221 high with rows of 16 gives 13, and the row cut off at
    // the bottom is left out.
    int visibleRows() const { return list->viewport()->height() / list->itemHeight(); }

private slots:
    void init()
    {
        list = std::make_unique<ListBox>();
        list->resize(129, 225);
        Trova_primi(*list);
        list->show();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
    }

    void cleanup() { list.reset(); }

    void scrollRangeCoversEveryLine()
    {
        QScrollBar *bar = list->verticalScrollBar();
        QCOMPARE(bar->maximum(), int(knownPrimes.size()) - visibleRows());
        QCOMPARE(bar->pageStep(), visibleRows());
        Trova_primi(*list);
        QCoreApplication::processEvents();
        QCOMPARE(bar->maximum(), 2 * int(knownPrimes.size()) - visibleRows());
    }

    // Each row: the keys pressed from no selection, and the line selected after them.
    void keysMoveTheSelection_data()
    {
        QTest::addColumn<QList<Qt::Key>>("keys");
        QTest::addColumn<int>("row");
        const int last = int(knownPrimes.size()) - 1;
        QTest::newRow("down selects the first line") << QList{Qt::Key_Down} << 0;
        QTest::newRow("up stops at the first line") << QList{Qt::Key_Down, Qt::Key_Up} << 0;
        QTest::newRow("down moves one line") << QList{Qt::Key_Down, Qt::Key_Down} << 1;
        QTest::newRow("end selects the last line") << QList{Qt::Key_End} << last;
        QTest::newRow("down stops at the last line") << QList{Qt::Key_End, Qt::Key_Down} << last;
        QTest::newRow("home returns to the first") << QList{Qt::Key_End, Qt::Key_Home} << 0;
        QTest::newRow("page down moves a page less one") << QList{Qt::Key_Home, Qt::Key_PageDown} << -1;
        QTest::newRow("page up stops at the first") << QList{Qt::Key_Down, Qt::Key_PageUp} << 0;
        // The next line after this row that begins with a 9, round to the top.
        const auto beginning9 = [](int after) {
            const auto begins9 = [](std::string_view line) { return line.front() == '9'; };
            const auto next = std::find_if(knownPrimes.begin() + after + 1, knownPrimes.end(), begins9);
            return int((next != knownPrimes.end() ? next : std::find_if(knownPrimes.begin(), next, begins9))
                       - knownPrimes.begin());
        };
        QTest::newRow("a digit selects the first line it begins") << QList{Qt::Key_9} << beginning9(-1);
        QTest::newRow("the same digit again moves to the next") << QList{Qt::Key_9, Qt::Key_9}
                                                                 << beginning9(beginning9(-1));
        QTest::newRow("and wraps round from the last") << QList{Qt::Key_End, Qt::Key_2} << 0;
    }
    void keysMoveTheSelection()
    {
        QFETCH(QList<Qt::Key>, keys);
        QFETCH(int, row);
        if (row == -1)
            row = visibleRows() - 1;
        for (Qt::Key key : keys)
            QTest::keyClick(list.get(), key);
        QCOMPARE(list->currentRow(), row);
        const QRect shown = list->rowRect(row);
        QVERIFY2(list->viewport()->rect().contains(shown), "the selected line is scrolled into view");
    }

    // The list folds the typed character into both its cases with Qt's rules, also
    // where the character takes more than one byte. Each row: the lines, the
    // character typed, and the line selected.
    void typingFindsALineInEitherCase_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("row");
        QTest::newRow("lower-case key, upper-case line") << QStringList{"beta", "Alfa"} << "a" << 1;
        QTest::newRow("upper-case key, lower-case line") << QStringList{"beta", "alfa"} << "A" << 1;
        QTest::newRow("two-byte lower-case key, upper-case line") << QStringList{"alfa", "\u00c8co"} << "\u00e8" << 1;
        QTest::newRow("two-byte upper-case key, lower-case line") << QStringList{"alfa", "\u00e8co"} << "\u00c8" << 1;
        QTest::newRow("a key that begins no line") << QStringList{"alfa", "beta"} << "z" << -1;
    }
    void typingFindsALineInEitherCase()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, typed);
        QFETCH(int, row);
        ListBox words;
        for (const QString &line : lines)
            words.append(line.toStdString());
        const Qt::KeyboardModifiers shift = typed.front().isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::sendKeyEvent(QTest::Click, &words, Qt::Key(typed.front().toUpper().unicode()), typed, shift);
        QCOMPARE(words.currentRow(), row);
    }

    // Scrolled, the rows on screen show their own lines: the top one looks as its
    // line drawn alone at the top of a list.
    void scrolledRowsShowTheirOwnLines()
    {
        list->verticalScrollBar()->setValue(100);
        ListBox alone;
        alone.resize(list->size());
        alone.append(list->line(100).toStdString());
        alone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        // As wide as the scrolled list's rows: the one line needs no scroll bar.
        const QRect row = list->rowRect(100);
        const QRect aloneRow = alone.rowRect(0).intersected(QRect(QPoint(), row.size()));
        const QImage reference = alone.viewport()->grab(aloneRow).toImage();
        QVERIFY(!reference.isNull());
        QCOMPARE(list->viewport()->grab(row).toImage(), reference);
    }

    void clickSelectsTheLineUnderTheMouse()
    {
        // rowRect is in viewport coordinates, so the click goes to the viewport and not to the
        // list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(3).center());
        QCOMPARE(list->currentRow(), 3);
        QCOMPARE(list->line(list->currentRow()), "7");

        list->verticalScrollBar()->setValue(100);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(102).center());
        QCOMPARE(list->currentRow(), 102);
    }

    void clickBelowTheLastLineChangesNothing()
    {
        auto shortList = std::make_unique<ListBox>();
        shortList->resize(129, 225);
        shortList->append("2");
        shortList->show();
        QVERIFY(QTest::qWaitForWindowExposed(shortList.get()));
        // Row 5 does not exist in a list of one line; its rectangle serves to aim at the blank
        // area below.
        QTest::mouseClick(shortList->viewport(), Qt::LeftButton, {}, shortList->rowRect(5).center());
        QCOMPARE(shortList->currentRow(), -1);
    }

    void wheelScrollsWithoutSelecting()
    {
        // An angle delta of 120 is one notch of a common wheel, and a negative one scrolls down.
        // As the bar counts lines, its value must equal the lines scrolled per notch.
        QWheelEvent down(QPointF(20, 20), list->viewport()->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &down);
        QCOMPARE(list->verticalScrollBar()->value(), QApplication::wheelScrollLines());
        QCOMPARE(list->currentRow(), -1);
    }

    void selectedLineIsDrawnHighlighted()
    {
        list->setCurrentRow(2);
        const QImage picture = list->viewport()->grab().toImage();
        // The active colours apply because init waited until the window was active.
        const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
        const QColor base = list->palette().color(QPalette::Active, QPalette::Base);
        // The style may shade its highlight a little.
        const auto near = [](QColor a, QColor b) {
            // Adds up the differences of the three channels: 5 in each makes 15 and passes, 6 in
            // each makes 18 and does not.
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 16;
        };
        // Samples close to the right edge, away from the single digit of the line, to meet the
        // background and not a glyph.
        QVERIFY(near(picture.pixelColor(list->rowRect(2).right() - 4, list->rowRect(2).center().y()), highlight));
        QCOMPARE(picture.pixelColor(list->rowRect(4).right() - 4, list->rowRect(4).center().y()), base);
    }

    // What a screen reader asks of a list in the toolkit's own views: a table of
    // one column whose rows are the lines, with the selected row.
    void screenReaderSeesATableOfOneColumn()
    {
        QAccessibleTableInterface *table = QAccessible::queryAccessibleInterface(list.get())->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), int(knownPrimes.size()));
        QCOMPARE(table->columnCount(), 1);
        QVERIFY(!table->cellAt(0, 1));
        for (int row : {0, int(knownPrimes.size()) - 1}) {
            QAccessibleInterface *cell = table->cellAt(row, 0);
            QVERIFY(cell);
            QCOMPARE(cell->text(QAccessible::Name), list->line(row));
            QCOMPARE(cell->tableCellInterface()->rowIndex(), row);
            QCOMPARE(cell->tableCellInterface()->columnIndex(), 0);
        }
        QCOMPARE(table->selectedRows(), QList<int>());

        QTest::keyClick(list.get(), Qt::Key_End);
        QCOMPARE(table->selectedRows(), QList<int>{int(knownPrimes.size()) - 1});
        QCOMPARE(table->selectedCells().value(0)->text(QAccessible::Name), textOf(knownPrimes.back()));
        QVERIFY(table->cellAt(int(knownPrimes.size()) - 1, 0)->tableCellInterface()->isSelected());

        QVERIFY(table->selectRow(3));
        QCOMPARE(list->currentRow(), 3);
        QVERIFY(!table->unselectRow(4));
        QVERIFY(table->unselectRow(3));
        QCOMPARE(list->currentRow(), -1);
        QCOMPARE(table->selectedRowCount(), 0);
    }

    // Readers pipeline their requests: one may ask for many lines before it reads
    // any. Items stay valid while 65,536 others are asked for, an item asked again
    // becomes the newest, and a walk of a million lines leaves no more than that
    // behind, besides the selected line and the lines on screen, which are kept.
    void itemsStayValidWhileAReaderHoldsThem()
    {
        fillTo(1'000'000);
        list->setCurrentRow(500'000);
        list->verticalScrollBar()->setValue(0);
        QAccessibleInterface *lines = QAccessible::queryAccessibleInterface(list.get());
        // Ids are kept instead of pointers: looking up the id of a deleted item gives null, while
        // a pointer to it would dangle.
        const QAccessible::Id selected = idOf(lines->child(500'000));
        const QAccessible::Id onScreen = idOf(lines->child(2));
        const QAccessible::Id askedAgain = idOf(lines->child(200'000));
        const QAccessible::Id askedOnce = idOf(lines->child(200'001));

        QList<QAccessible::Id> held;
        for (int row = 300'000; row < 300'000 + heldByAReader; ++row) {
            // Halfway through, row 200,000 is asked for again. Only 32,768 rows of this loop and
            // 100 later ones follow it, so it must survive, while row 200,001 has more than 65,536
            // newer items after it and must go.
            if (row == 300'000 + heldByAReader / 2)
                lines->child(200'000);
            held << idOf(lines->child(row));
        }
        for (int i = 0; i < held.size(); ++i) {
            // Looks the item up by id, as asking the list for the row could make a new item and
            // hide the loss.
            QAccessibleInterface *item = QAccessible::accessibleInterface(held[i]);
            QVERIFY2(item, qPrintable(QString::number(i) + " of the items held is gone"));
            QCOMPARE(item->text(QAccessible::Name), list->line(300'000 + i));
        }
        for (int row = 400'000; row < 400'100; ++row)
            lines->child(row);
        QVERIFY(QAccessible::accessibleInterface(askedAgain));
        QVERIFY(!QAccessible::accessibleInterface(askedOnce));

        QList<QAccessible::Id> walked;
        for (int row = 0; row < list->count(); ++row) {
            QAccessibleInterface *item = lines->child(row);
            if (item->text(QAccessible::Name) != list->line(row))
                QFAIL(qPrintable("line " + QString::number(row) + " misread"));
            walked << idOf(item);
        }
        const auto alive = std::count_if(walked.cbegin(), walked.cend(),
                                         [](QAccessible::Id id) { return QAccessible::accessibleInterface(id); });
        // Beyond the reader's share there may be the whole rows on screen, one row cut off at the
        // bottom and the selected line, hence the 2.
        QVERIFY2(alive >= heldByAReader && alive <= heldByAReader + visibleRows() + 2,
                 qPrintable(QString::number(alive) + " items kept"));
        QVERIFY(std::all_of(walked.cend() - heldByAReader, walked.cend(),
                            [](QAccessible::Id id) { return QAccessible::accessibleInterface(id); }));
        QVERIFY(QAccessible::accessibleInterface(selected));
        QVERIFY(QAccessible::accessibleInterface(onScreen));
        // The row must still answer with the same object, not with a second item for the same
        // line.
        QCOMPARE(lines->child(500'000), QAccessible::accessibleInterface(selected));
    }

    // The toolkit's bridge answers a client that asks for all children at once by
    // checking the list, counting its children and asking for each in turn. That
    // request gets the lines on screen and the selected line, whatever the list's
    // size, and leaves the items a reader holds; a request for one line gets it.
    void askingForAllChildrenAtOnceGetsTheLinesOnScreen()
    {
        fillTo(200'000);
        list->setCurrentRow(150'000);
        list->verticalScrollBar()->setValue(10);
        QAccessibleInterface *lines = QAccessible::queryAccessibleInterface(list.get());
        const QAccessible::Id held = idOf(lines->child(90'000));

        // These calls imitate the bridge's request, so their order matters: validity, count, then
        // the children from row 0 upwards.
        QVERIFY(lines->isValid());
        const int count = lines->childCount();
        QCOMPARE(count, 200'000);
        QList<int> answered;
        for (int row = 0; row < count; ++row) {
            if (QAccessibleInterface *item = lines->child(row)) {
                QCOMPARE(item->text(QAccessible::Name), list->line(row));
                answered << row;
            }
        }
        QList<int> seen;
        // Rounds up, unlike visibleRows, as a row partly on screen counts too: (221 + 15) / 16
        // gives 14.
        const int rowsSeen = (list->viewport()->height() + list->itemHeight() - 1) / list->itemHeight();
        for (int row = 10; row < 10 + rowsSeen; ++row)
            seen << row;
        QCOMPARE(answered, seen << 150'000);
        QVERIFY(QAccessible::accessibleInterface(held));

        // Neither row is on screen or selected. Without a count in between, asking for a child is
        // a request for one line, even for row 0, where a request for all children also begins.
        for (int row : {0, 120'000}) {
            QVERIFY(lines->isValid());
            QCOMPARE(lines->child(row)->text(QAccessible::Name), list->line(row));
        }
    }

private:
    static constexpr int heldByAReader = 65536;

    static QAccessible::Id idOf(QAccessibleInterface *item) { return QAccessible::uniqueId(item); }

    // Goes on from the lines already there: rows 0 to 167 keep their primes and later rows hold
    // their own number, so tests compare with list->line(row). Handling events at the end lets the
    // scroll range catch up before a test moves the bar.
    void fillTo(int count)
    {
        for (int row = list->count(); row < count; ++row)
            list->append(std::to_string(row));
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TestListBox)
#include "tst_listbox.moc"
