#include "allocations.h"
#include "known_primes.h"
#include "linestore.h"
#include "trova_primi.h"

#include <doctest/doctest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

void checkHolds(const LineStore &store, const std::vector<std::string> &lines)
{
    REQUIRE(store.size() == lines.size());
    for (std::size_t row = 0; row < lines.size(); ++row)
        CHECK(store[row] == lines[row]);
}

} // namespace

TEST_CASE("lines come back as they were appended")
{
    LineStore store;
    // An empty line and a line longer than the rest check the offsets at both ends.
    const std::vector<std::string> lines = {"2", "", "997", std::string(300, 'x'), "3"};
    for (const std::string &line : lines)
        store.append(line);
    checkHolds(store, lines);
}

// Refused at the first line of a search, in its middle and at its last; once
// there is room again, the store goes on where it stopped.
TEST_CASE("a store at its capacity refuses the line and keeps the lines before")
{
    for (const std::size_t capacity : {std::size_t(0), knownPrimes.size() / 2, knownPrimes.size() - 1}) {
        CAPTURE(capacity);
        LineStore store;
        store.setCapacityForTests(capacity);
        CHECK_THROWS_AS(Trova_primi(store), InsertLineError);
        const std::vector<std::string> kept(knownPrimes.begin(), knownPrimes.begin() + std::ptrdiff_t(capacity));
        checkHolds(store, kept);
        CHECK_THROWS_AS(store.append("2"), InsertLineError);
        checkHolds(store, kept);

        store.setCapacityForTests(LineStore::naturalCapacity);
        Trova_primi(store);
        REQUIRE(store.size() == capacity + knownPrimes.size());
        CHECK(store[capacity] == "2");
        CHECK(store[store.size() - 1] == knownPrimes.back());
    }
}

// Memory runs out wherever the store grows: for the text, or for the line ends.
// Each line is tried first with no memory to be had, then with memory again; a
// refusal must leave every line as it was, and the next line must follow them.
TEST_CASE("a line refused for want of memory leaves the store as it was")
{
    LineStore store;
    std::vector<std::string> lines;
    int refusals = 0;
    for (int line = 0; line < 200; ++line) {
        const std::string text = std::to_string(line);
        bool refused = false;
        try {
            const RefusedAllocations noMemory;
            store.append(text);
        } catch (const InsertLineError &) {
            refused = true;
        }
        if (refused) {
            ++refusals;
            checkHolds(store, lines);
            store.append(text);
        }
        lines.push_back(text);
        checkHolds(store, lines);
    }
    // The text and the line ends each grow several times over these lines: the
    // refusals show that the memory was really refused.
    CHECK(refusals >= 2);
}
