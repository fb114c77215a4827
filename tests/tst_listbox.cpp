#include "formfixture.h"

#include <QScrollBar>

#include <memory>

// The list box on its own, filled by real searches, driven by keys, mouse and wheel.
class TestListBox : public QObject {
    Q_OBJECT

    std::unique_ptr<ListBox> list;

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
        QCOMPARE(bar->maximum(), 168 - visibleRows());
        QCOMPARE(bar->pageStep(), visibleRows());
        Trova_primi(*list);
        QCoreApplication::processEvents();
        QCOMPARE(bar->maximum(), 336 - visibleRows());
    }

    // Each row: the keys pressed from no selection, and the line selected after them.
    void keysMoveTheSelection_data()
    {
        QTest::addColumn<QList<Qt::Key>>("keys");
        QTest::addColumn<int>("row");
        QTest::newRow("down selects the first line") << QList{Qt::Key_Down} << 0;
        QTest::newRow("up stops at the first line") << QList{Qt::Key_Down, Qt::Key_Up} << 0;
        QTest::newRow("down moves one line") << QList{Qt::Key_Down, Qt::Key_Down} << 1;
        QTest::newRow("end selects the last line") << QList{Qt::Key_End} << 167;
        QTest::newRow("down stops at the last line") << QList{Qt::Key_End, Qt::Key_Down} << 167;
        QTest::newRow("home returns to the first") << QList{Qt::Key_End, Qt::Key_Home} << 0;
        QTest::newRow("page down moves a page less one") << QList{Qt::Key_Home, Qt::Key_PageDown} << -1;
        QTest::newRow("page up stops at the first") << QList{Qt::Key_Down, Qt::Key_PageUp} << 0;
        QTest::newRow("a digit selects the first line it begins") << QList{Qt::Key_9} << 24;
        QTest::newRow("the same digit again moves to the next") << QList{Qt::Key_9, Qt::Key_9} << 154;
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

    void clickSelectsTheLineUnderTheMouse()
    {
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
        QTest::mouseClick(shortList->viewport(), Qt::LeftButton, {}, shortList->rowRect(5).center());
        QCOMPARE(shortList->currentRow(), -1);
    }

    void wheelScrollsWithoutSelecting()
    {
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
        const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
        const QColor base = list->palette().color(QPalette::Active, QPalette::Base);
        // The style may shade its highlight a little.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 16;
        };
        QVERIFY(near(picture.pixelColor(list->rowRect(2).right() - 4, list->rowRect(2).center().y()), highlight));
        QCOMPARE(picture.pixelColor(list->rowRect(4).right() - 4, list->rowRect(4).center().y()), base);
    }
};

QTEST_MAIN(TestListBox)
#include "tst_listbox.moc"
