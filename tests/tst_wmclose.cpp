#include "formfixture.h"

#include <QProcess>

#include <memory>

// The window manager's close request arriving while the program is busy: during
// a press, and while the message box of a refused line is open. Runs on a real X
// display with a window manager (on_desktop.py). That the program then ends with
// exit code 0 is the window session's to check, on the real executable.
class TestWindowManagerClose : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

    void requestClose() const
    {
        QCOMPARE(QProcess::execute(QStringLiteral("wmctrl"),
                                   {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(form->winId())}),
                 0);
    }

private slots:
    void init()
    {
        UnexpectedMessageBoxes::watch();
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void cleanup() { form.reset(); }

    void closeDuringAPressLetsThePressFinish()
    {
        requestClose();
        QTest::mouseClick(form->Cerca_primi, Qt::LeftButton);
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(linesOf(form->Lista_primi), knownPrimesRepeated(1));
    }

    void closeWhileTheMessageIsOpenLosesNothing()
    {
        form->Lista_primi->storeForTests().setCapacityForTests(84);
        QString message;
        whenTheLoopTurns(form.get(), [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            message = box->text();
            requestClose();
            QTest::qWait(300);
            QCOMPARE(linesOf(form->Lista_primi), knownPrimesRepeated(1, 84));
            box->accept();
        });
        QTest::mouseClick(form->Cerca_primi, Qt::LeftButton);
        QCOMPARE(message, "Unable to insert a line");
        QCOMPARE(linesOf(form->Lista_primi), knownPrimesRepeated(1, 84));

        // The request is refused while the message is open; once it is gone, the
        // window closes as usual.
        if (form->isVisible())
            requestClose();
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(linesOf(form->Lista_primi), knownPrimesRepeated(1, 84));
    }
};

QTEST_MAIN(TestWindowManagerClose)
#include "tst_wmclose.moc"
