#include "linestore.h"
#include "trova_primi.h"

#include <QTest>

#include <string>
#include <string_view>

using namespace std::literals;

// The store both front-ends keep their lines in: what goes in comes out, line
// for line, and a refused line leaves every line before it as it was.
class TestLineStore : public QObject {
    Q_OBJECT

private slots:
    void linesComeBackAsAppended()
    {
        LineStore store;
        // An empty line and a line longer than the rest check the offsets at both ends.
        const std::string lines[] = {"2", "", "997", std::string(300, 'x'), "3"};
        for (const std::string &line : lines)
            store.append(line);
        QCOMPARE(store.size(), std::size(lines));
        for (std::size_t row = 0; row < store.size(); ++row)
            QCOMPARE(store[row], std::string_view(lines[row]));
    }

    void refusalKeepsTheLinesBefore_data()
    {
        QTest::addColumn<int>("capacity");
        // Refused at the first line of a search, in its middle and at its last.
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 84;
        QTest::newRow("last") << 167;
    }

    void refusalKeepsTheLinesBefore()
    {
        QFETCH(int, capacity);
        LineStore store;
        store.setCapacity(std::size_t(capacity));
        QVERIFY_THROWS_EXCEPTION(InsertLineError, Trova_primi(store));
        QCOMPARE(store.size(), std::size_t(capacity));
        if (capacity > 0)
            QCOMPARE(store[store.size() - 1], capacity == 84 ? "433"sv : "991"sv);

        // Once there is room again, the store goes on where it stopped.
        store.setCapacity(LineStore::naturalCapacity);
        Trova_primi(store);
        QCOMPARE(store.size(), std::size_t(capacity) + 168);
        QCOMPARE(store[store.size() - 1], "997"sv);
    }

    void refusalNamesItself()
    {
        QCOMPARE(InsertLineError().what(), "Unable to insert a line");
    }
};

QTEST_APPLESS_MAIN(TestLineStore)
#include "tst_linestore.moc"
