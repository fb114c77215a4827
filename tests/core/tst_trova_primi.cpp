#include "known_primes.h"
#include "trova_primi.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace {

struct Lines : LineList {
    std::vector<std::string> lines;
    void append(std::string_view line) override { lines.emplace_back(line); }
};

std::vector<std::string> knownPrimesTimes(int runs, std::size_t lastRunLines = knownPrimes.size())
{
    std::vector<std::string> expected;
    for (int run = 0; run < runs; ++run)
        expected.insert(expected.end(), knownPrimes.begin(),
                        knownPrimes.begin() + std::ptrdiff_t(run == runs - 1 ? lastRunLines : knownPrimes.size()));
    return expected;
}

struct Refusal {
    std::size_t atLine;
};

// Stores lines until the one at index refuseAt, which it refuses with a failure
// of its own kind.
struct RefusingLines : Lines {
    explicit RefusingLines(std::size_t refuseAt) : refuseAt(refuseAt) {}
    std::size_t refuseAt;
    std::size_t attempts = 0;
    void append(std::string_view line) override
    {
        ++attempts;
        if (lines.size() == refuseAt)
            throw Refusal{refuseAt};
        Lines::append(line);
    }
};

} // namespace

TEST_CASE("a search appends the primes up to its limit in ascending order, one line each")
{
    Lines destination;
    Trova_primi(destination);
    CHECK(destination.lines == knownPrimesTimes(1));
}

TEST_CASE("searches accumulate in one destination")
{
    Lines destination;
    Trova_primi(destination);
    Trova_primi(destination);
    CHECK(destination.lines == knownPrimesTimes(2));
}

// The search catches nothing: the destination's own failure reaches the caller,
// after no further line, at the first line of a search, in its middle and at its last.
TEST_CASE("a refused line ends the search")
{
    for (const std::size_t refuseAt : {std::size_t(0), knownPrimes.size() / 2, knownPrimes.size() - 1}) {
        CAPTURE(refuseAt);
        RefusingLines destination(refuseAt);
        std::size_t refusedAt = knownPrimes.size();
        try {
            Trova_primi(destination);
        } catch (const Refusal &refusal) {
            refusedAt = refusal.atLine;
        }
        CHECK(refusedAt == refuseAt);
        CHECK(destination.attempts == refuseAt + 1);
        CHECK(destination.lines == knownPrimesTimes(1, refuseAt));
    }
}
