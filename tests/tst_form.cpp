#include "formfixture.h"

#include <QAccessible>
#include <QFontInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

#include <memory>

class TestForm : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

    // Reads through the current form, so it is valid only between init and cleanup.
    ListBox *list() const { return form->Lista_primi; }

private slots:
    void init()
    {
        UnexpectedMessageBoxes::watch();
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void cleanup()
    {
        // The form goes first, so a window still visible afterwards, such as a message box nobody
        // dismissed, fails the test that left it.
        form.reset();
        for (const QWidget *window : QApplication::topLevelWidgets())
            QVERIFY2(!window->isVisible(), qPrintable(window->objectName() + " left open"));
    }

    void controlsAreWhereTheFormPutsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("label") << "Label1" << "QLabel" << QRect(176, 16, 60, 13) << "Numeri primi:";
        QTest::newRow("button") << "Cerca_primi" << "QPushButton" << QRect(32, 32, 113, 33) << "Ricerca primi";
        QTest::newRow("list") << "Lista_primi" << "ListBox" << QRect(176, 32, 129, 225) << "";
    }
    void controlsAreWhereTheFormPutsThem()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        auto *control = form->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->metaObject()->className(), className);
#ifdef PRIMI_SCALABLE_FONT
        if (name == "Label1")
            QSKIP("built to draw the form in a scalable sans: the label is as wide as its caption there");
#endif
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->property("text").toString(), text);
    }

    void windowIsFixedAtItsDesignedSize()
    {
        QCOMPARE(form->windowTitle(), "Trova numeri primi");
        QCOMPARE(form->size(), QSize(336, 289));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(form->minimumSize(), form->size());
        QCOMPARE(form->maximumSize(), form->size());
        QCOMPARE(form->pos(), QPoint(215, 145));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!form->windowIcon().isNull());
        QCOMPARE(list()->itemHeight(), 16);
    }

    // Whoever asks for it (a task bar, a script, a compositor's key), the window of
    // one size takes neither the maximised nor the full-screen state.
    void maximisedAndFullScreenStatesAreUndone_data()
    {
        QTest::addColumn<Qt::WindowStates>("state");
        QTest::newRow("maximised") << Qt::WindowStates(Qt::WindowMaximized);
        QTest::newRow("full screen") << Qt::WindowStates(Qt::WindowFullScreen);
        QTest::newRow("both") << (Qt::WindowMaximized | Qt::WindowFullScreen);
    }
    void maximisedAndFullScreenStatesAreUndone()
    {
        QFETCH(Qt::WindowStates, state);
        form->setWindowState(state);
        QTRY_COMPARE(form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen), Qt::WindowStates());
        QCOMPARE(form->size(), QSize(336, 289));
    }

    // The designed sizes hold only if the bitmap face itself renders the text.
    void fontsAreTheDesignedOnes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<int>("cellHeight");
        QTest::newRow("label") << "Label1" << 8 << 13;
        QTest::newRow("button") << "Cerca_primi" << 8 << 13;
        QTest::newRow("list") << "Lista_primi" << 10 << 16;
    }
    void fontsAreTheDesignedOnes()
    {
#ifdef PRIMI_SCALABLE_FONT
        QSKIP("built to draw the form in a scalable sans, not the designed face");
#endif
        QFETCH(QString, name);
        QFETCH(int, pointSize);
        QFETCH(int, cellHeight);
        const QFont font = form->findChild<QWidget *>(name)->font();
        QCOMPARE(QFontInfo(font).family(), "MS Sans Serif");
        QCOMPARE(font.pointSize(), pointSize);
        QCOMPARE(QFontMetrics(font).height(), cellHeight);
    }

    void focusStartsOnTheButtonAndTabSkipsTheLabel()
    {
        QCOMPARE(QApplication::focusWidget(), form->Cerca_primi);
        // Keys go to whichever widget has the focus at that moment, so each step starts where the
        // one before ended. Only two controls take part, so a second Tab comes back to the button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->Cerca_primi);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), list());
        QCOMPARE(form->Label1->focusPolicy(), Qt::NoFocus);
    }

    void pressesAppendThePrimesAndNeverClear()
    {
        QVERIFY(list()->count() == 0);
        // QTest::mouseClick delivers its events before it returns, so the lines can be read at
        // once. After the three presses the list holds 168, 336 and 504 lines.
        QTest::mouseClick(form->Cerca_primi, Qt::LeftButton);
        QCOMPARE(linesOf(list()), knownPrimesRepeated(1));
        QTest::keyClick(form->Cerca_primi, Qt::Key_Space);
        QCOMPARE(linesOf(list()), knownPrimesRepeated(2));
        QTest::keyClick(form->Cerca_primi, Qt::Key_Return);
        QCOMPARE(linesOf(list()), knownPrimesRepeated(3));
    }

    // Presses accumulate without limit: the list stays exactly the sequence repeated.
    void manyPressesKeepEveryLineInOrder()
    {
        const int presses = 2000;
        for (int press = 0; press < presses; ++press)
            QTest::mouseClick(form->Cerca_primi, Qt::LeftButton);
        // 2000 presses of 168 lines make 336,000 rows. The expected line repeats every 168 rows:
        // row 168 gives index 0, the line "2" again.
        QCOMPARE(list()->count(), presses * int(knownPrimes.size()));
        for (int row = 0; row < list()->count(); ++row) {
            const std::string_view expected = knownPrimes[row % knownPrimes.size()];
            if (list()->line(row) != QLatin1String(expected.data(), qsizetype(expected.size())))
                QFAIL(qPrintable(QStringLiteral("line %1 is %2").arg(row).arg(list()->line(row))));
        }
    }

    void pressKeepsSelectionAndScrollPosition()
    {
        QTest::mouseClick(form->Cerca_primi, Qt::LeftButton);
        // A scroll bar clamps its value to its range, so pending updates are handled before the
        // value is set.
        QCoreApplication::processEvents();
        // The row is selected before the bar is moved, so that any scrolling caused by the
        // selection cannot replace the 7.
        list()->setCurrentRow(20);
        list()->verticalScrollBar()->setValue(7);
        QTest::mouseClick(form->Cerca_primi, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(list()->currentRow(), 20);
        QCOMPARE(list()->verticalScrollBar()->value(), 7);
        QCOMPARE(QApplication::focusWidget(), form->Cerca_primi);
    }

    // Wherever in a run the list refuses, the lines before stay, and pressing again
    // with the list still full is refused the same way, losing nothing. The program
    // goes on: once there is room again, a press works in full.
    void refusalAtEveryPositionOfARun()
    {
        for (int capacity = 0; capacity < int(knownPrimes.size()); ++capacity) {
            auto fresh = std::make_unique<TForm1>();
            fresh->show();
            QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
            LineStore &lines = fresh->Lista_primi->storeForTests();
            lines.setCapacityForTests(std::size_t(capacity));
            for (int press = 0; press < 2; ++press) {
                QCOMPARE(clickAndDismissMessage(fresh->Cerca_primi), "Unable to insert a line");
                QCOMPARE(linesOf(fresh->Lista_primi), knownPrimesRepeated(1, capacity));
            }
            lines.setCapacityForTests(LineStore::naturalCapacity);
            QVERIFY(clickAndDismissMessage(fresh->Cerca_primi).isNull());
            QCOMPARE(fresh->Lista_primi->count(), capacity + int(knownPrimes.size()));
            QVERIFY(fresh->isVisible());
        }
    }

    // Clicks that queue up while a search runs are each served by one whole search.
    void queuedClicksEachAppendOneWholeSequence()
    {
        const int clicks = 25;
        const QPoint centre = form->Cerca_primi->rect().center();
        const QPoint global = form->Cerca_primi->mapToGlobal(centre);
        for (int click = 0; click < clicks; ++click) {
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                // postEvent only queues the event and takes ownership of it, so all 50 events wait
                // together before one is handled. The buttons argument is the state after the
                // event, hence no button on release.
                QCoreApplication::postEvent(form->Cerca_primi,
                                            new QMouseEvent(type, centre, global, Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                             : Qt::NoButton,
                                                            Qt::NoModifier));
            }
        }
        // Handles the queue in order: 25 press and release pairs must give 25 x 168 = 4200 lines,
        // with no run cut short or mixed into another.
        QCoreApplication::processEvents();
        QCOMPARE(linesOf(list()), knownPrimesRepeated(clicks));
    }

    void screenReaderFindsTheControlsAndTheLines()
    {
        QTest::mouseClick(form->Cerca_primi, Qt::LeftButton);
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form.get());
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), "Trova numeri primi");

        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(form->Cerca_primi);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), "Ricerca primi");
        QAccessibleInterface *label = QAccessible::queryAccessibleInterface(form->Label1);
        QVERIFY(label);
        QCOMPARE(label->text(QAccessible::Name), "Numeri primi:");

        QAccessibleInterface *lines = QAccessible::queryAccessibleInterface(list());
        QVERIFY(lines);
        QCOMPARE(lines->role(), QAccessible::List);
        QCOMPARE(lines->text(QAccessible::Name), "Numeri primi:");
        QCOMPARE(lines->childCount(), int(knownPrimes.size()));
        for (int row : {0, int(knownPrimes.size()) / 2, int(knownPrimes.size()) - 1}) {
            QAccessibleInterface *item = lines->child(row);
            QVERIFY2(item, qPrintable(QStringLiteral("no item for line %1").arg(row)));
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(item->text(QAccessible::Name), textOf(knownPrimes[std::size_t(row)]));
            QCOMPARE(lines->indexOfChild(item), row);
            QCOMPARE(item->parent(), lines);
        }
        QVERIFY(!lines->child(0)->state().selected);
        list()->setCurrentRow(0);
        QVERIFY(lines->child(0)->state().selected);
    }

    // A reader's press is a press, however fast the calls come; the button
    // otherwise answers as the toolkit's own button interface does.
    void buttonPressesOncePerActionAndAnswersAsAStockButton()
    {
        auto *stockParent = new QWidget(form.get());
        auto *stock = new QPushButton(form->Cerca_primi->text(), stockParent);
        stock->setAutoDefault(form->Cerca_primi->autoDefault());
        stockParent->show();
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(form->Cerca_primi);
        const auto answers = [](QAccessibleInterface *i) {
            QAccessibleActionInterface *actions = i->actionInterface();
            QStringList said{i->text(QAccessible::Name), i->text(QAccessible::Accelerator),
                             QString::number(i->role()), actions->actionNames().join(u',')};
            for (const QString &action : actions->actionNames())
                said << actions->keyBindingsForAction(action).join(u'|');
            const QAccessible::State state = i->state();
            for (const bool bit : {bool(state.disabled), bool(state.focusable), bool(state.pressed),
                                   bool(state.checkable), bool(state.checked), bool(state.defaultButton),
                                   bool(state.hasPopup), bool(state.invisible)})
                said << QString::number(bit);
            return said;
        };
        QAccessibleInterface *twin = QAccessible::queryAccessibleInterface(stock);
        // Each with the focus in turn, as the focus makes a button the default one
        // (and taking it away releases a button held down).
        const auto answersAlike = [&](const auto &change) {
            form->Cerca_primi->setFocus();
            change(form->Cerca_primi);
            const QStringList own = answers(button);
            stock->setFocus();
            change(stock);
            return own == answers(twin) ? QString() : own.join(u' ') + " != " + answers(twin).join(u' ');
        };
        QCOMPARE(answersAlike([](QPushButton *) {}), QString());
        QCOMPARE(answers(twin)[1], "Enter");
        for (const char *caption : {"Ricerca &primi", "R&&P &x", "Primi&"})
            QCOMPARE(answersAlike([caption](QPushButton *each) { each->setText(caption); }), QString());
        QCOMPARE(answersAlike([](QPushButton *each) { each->setDown(true); }), QString());
        QCOMPARE(answersAlike([](QPushButton *each) { each->setDown(false), each->setEnabled(false); }), QString());
        for (const char *caption : {"Ricerca &primi", "R&&P &x", "Primi&"})
            QCOMPARE(answersAlike([caption](QPushButton *each) { each->setText(caption); }), QString());
        form->Cerca_primi->setEnabled(true);
        delete stockParent;

        const int presses = 30;
        for (int press = 0; press < presses; ++press)
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents();
        QCOMPARE(linesOf(list()), knownPrimesRepeated(presses));

        // A refused press still shows its message, once the reader has its answer.
        list()->storeForTests().setCapacityForTests(std::size_t(list()->count()));
        QString message;
        const AwaitingMessageBox awaiting;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&message, &closer] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                message = box->text();
                box->accept();
                closer.stop();
            }
        });
        closer.start(0);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(message.isNull());
        QTRY_COMPARE(message, "Unable to insert a line");
        QCOMPARE(list()->count(), presses * int(knownPrimes.size()));
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // What a reader counts and places the lines by: all of them, not those on screen.
    void screenReaderIsToldTheSizeOfTheWholeList()
    {
        const auto ariaAttributes = [](QAccessibleInterface *interface) {
            QAccessibleAttributesInterface *attributes = interface->attributesInterface();
            if (!attributes || attributes->attributeKeys() != QList{QAccessible::Attribute::Custom})
                return QHash<QString, QString>{{"keys", "missing"}};
            return attributes->attributeValue(QAccessible::Attribute::Custom).value<QHash<QString, QString>>();
        };
        QAccessibleInterface *lines = QAccessible::queryAccessibleInterface(list());
        QCOMPARE(ariaAttributes(lines), (QHash<QString, QString>{{"setsize", "0"}}));
        for (int clicks = 1; clicks <= 2; ++clicks) {
            QTest::mouseClick(form->Cerca_primi, Qt::LeftButton);
            const QString size = QString::number(int(knownPrimes.size()) * clicks);
            QCOMPARE(ariaAttributes(lines), (QHash<QString, QString>{{"setsize", size}}));
            for (int row : {0, 167 * clicks})
                QCOMPARE(ariaAttributes(lines->child(row)),
                         (QHash<QString, QString>{{"posinset", QString::number(row + 1)}, {"setsize", size}}));
        }
    }
#endif
};

// Creates the QApplication and runs the private slots as tests. The include after it brings in the
// meta-object code, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
