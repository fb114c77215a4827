#include "formfixture.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>

#include <memory>

// The form on a screen of twice the design density (run with QT_SCALE_FACTOR=2):
// everything grows in proportion, and the bitmap face, which has glyphs for
// 96 dpi only, gives way to a scalable one that fits every text.
class TestDensity : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // When this fails, Qt Test skips the test function, so no size is judged at a wrong scale.
        QCOMPARE(form->devicePixelRatio(), 2.0);
    }

    void cleanup() { form.reset(); }

    void layoutKeepsItsProportions()
    {
        QCOMPARE(form->size(), QSize(336, 289));
        QCOMPARE(form->Cerca_primi->geometry(), QRect(32, 32, 113, 33));
        QCOMPARE(form->Lista_primi->geometry(), QRect(176, 32, 129, 225));
        QCOMPARE(form->Label1->pos(), QPoint(176, 16));
        // Widget geometry is in logical pixels, but a grabbed pixmap counts device pixels: 336 x
        // 289 at ratio 2 gives 672 x 578.
        QCOMPARE(form->grab().size(), QSize(672, 578));
    }

    void textIsDrawnScalableAndUnclipped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("label") << "Label1";
        QTest::newRow("button") << "Cerca_primi";
        QTest::newRow("list") << "Lista_primi";
    }
    void textIsDrawnScalableAndUnclipped()
    {
        QFETCH(QString, name);
        const auto *control = form->findChild<QWidget *>(name);
        // Where the named face is missing, fontconfig hands over another sans whose
        // lines need not fit the list's rows: the layout would change silently.
        const QString named = QFont::substitute(control->font().family());
        const QString drawn = QFontInfo(control->font()).family();
        QVERIFY2(drawn.compare(named, Qt::CaseInsensitive) == 0,
                 qPrintable(QStringLiteral("drawn in %1, not %2: install fonts-dejavu-core").arg(drawn, named)));
        QVERIFY(QFontDatabase::isSmoothlyScalable(drawn));

        const QFontMetrics metrics(control->font());
        if (const auto *label = qobject_cast<const QLabel *>(control)) {
            QVERIFY(label->width() >= metrics.horizontalAdvance(label->text()));
            QVERIFY(label->height() >= metrics.height());
        } else if (const auto *button = qobject_cast<const QPushButton *>(control)) {
            QVERIFY(button->sizeHint().width() <= button->width());
            QVERIFY(button->sizeHint().height() <= button->height());
        } else {
            QVERIFY(metrics.height() <= form->Lista_primi->itemHeight());
            QVERIFY(metrics.horizontalAdvance(QStringLiteral("997")) < form->Lista_primi->viewport()->width());
        }
    }
};

QTEST_MAIN(TestDensity)
#include "tst_density.moc"
