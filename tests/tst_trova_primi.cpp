/*
 * Runs Trova_primi against several LineList destinations and compares what reaches them with
 * knownPrimes. A plain destination stores the lines for checks after the run, a watching one
 * checks each line as it arrives, and a refusing one throws part-way. Each test function builds
 * its own destination, so no lines carry over between tests.
 */
#include "known_primes.h"
#include "trova_primi.h"

#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Lines : LineList {
    std::vector<std::string> lines;
    void append(std::string_view line) override { lines.emplace_back(line); }
};

std::vector<std::string> knownPrimesTimes(int runs)
{
    std::vector<std::string> expected;
    for (int run = 0; run < runs; ++run)
        expected.insert(expected.end(), knownPrimes.begin(), knownPrimes.end());
    return expected;
}

// Checks at every append that what it holds is the start of the final sequence.
struct WatchingLines : LineList {
    int appends = 0;
    void append(std::string_view line) override
    {
        // The bound is tested before appends is used as an index. A failed check returns from this
        // append alone and the run goes on, with appends left as it was.
        QVERIFY2(appends < int(knownPrimes.size()), "more lines than primes");
        QCOMPARE(line, knownPrimes[appends]);
        ++appends;
    }
};

struct Refusal {
    int atLine;
};

// Stores lines until the one at index refuseAt, which it refuses by throwing.
struct RefusingLines : Lines {
    explicit RefusingLines(int refuseAt) : refuseAt(refuseAt) {}
    int refuseAt;
    int attempts = 0;
    void append(std::string_view line) override
    {
        // Counted before the refusal, so the refused line is included: refuseAt 84 gives 84 stored
        // lines and 85 attempts. The size stays at refuseAt afterwards, so a further append would
        // throw and be counted too.
        ++attempts;
        if (int(lines.size()) == refuseAt)
            throw Refusal{refuseAt};
        Lines::append(line);
    }
};

} // namespace

class TestTrovaPrimi : public QObject {
    Q_OBJECT

private slots:
    void oneRunListsThePrimesInOrder()
    {
        Lines destination;
        Trova_primi(destination);
        QCOMPARE(destination.lines, knownPrimesTimes(1));
    }

    // The bounds of the range and the numbers a careless divisor loop lets through.
    void numberIsNotListed_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("one, not a prime") << "1";
        QTest::newRow("four, first composite") << "4";
        // 31 is its smallest divisor above 1, so a loop that stops short of the square root would
        // list it.
        QTest::newRow("961, square of the prime 31") << "961";
        QTest::newRow("1000, the last candidate") << "1000";
    }
    void numberIsNotListed()
    {
        QFETCH(QString, number);
        Lines destination;
        Trova_primi(destination);
        QVERIFY(std::find(destination.lines.begin(), destination.lines.end(), number.toStdString())
                == destination.lines.end());
    }

    void runsAccumulateInOneDestination()
    {
        Lines destination;
        Trova_primi(destination);
        Trova_primi(destination);
        QCOMPARE(destination.lines, knownPrimesTimes(2));
    }

    void lineIsAppendedAsSoonAsItIsFound()
    {
        WatchingLines destination;
        Trova_primi(destination);
        // Catches a run that ends early, which the checks inside append cannot see.
        QCOMPARE(destination.appends, int(knownPrimes.size()));
    }

    void refusedLineEndsTheRun_data()
    {
        QTest::addColumn<int>("refuseAt");
        QTest::newRow("first line") << 0;
        QTest::newRow("middle line") << 84;
        QTest::newRow("last line") << 167;
    }
    void refusedLineEndsTheRun()
    {
        QFETCH(int, refuseAt);
        RefusingLines destination(refuseAt);
        // No row refuses at -1, so this value surviving means that no Refusal was caught.
        int refusedAt = -1;
        try {
            Trova_primi(destination);
        } catch (const Refusal &refusal) {
            refusedAt = refusal.atLine;
        }
        QCOMPARE(refusedAt, refuseAt);
        QCOMPARE(destination.attempts, refuseAt + 1);
        const std::vector<std::string> before(knownPrimes.begin(), knownPrimes.begin() + refuseAt);
        QCOMPARE(destination.lines, before);
    }
};

QTEST_APPLESS_MAIN(TestTrovaPrimi)
#include "tst_trova_primi.moc"
