#include "typeahead.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A line repeated `times` in a row, so that a case can span many blocks.
struct Run {
    std::string_view line;
    int times = 1;
};

struct Case {
    const char *name;
    std::vector<Run> lines;
    std::vector<std::string_view> forms;
    int after;
    int row;
};

constexpr int block = int(LineStore::blockRows);

void appendRuns(LineStore &store, const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        for (int time = 0; time < run.times; ++time)
            store.append(run.line);
    }
}

// Every line in turn, as a list box with strings does it.
int scanned(const LineStore &lines, int after, std::span<const std::string_view> forms)
{
    const int count = int(lines.size());
    const int start = after < 0 ? 0 : std::min(after + 1, count);
    for (int step = 0; step < count; ++step) {
        const int row = (start + step) % count;
        for (std::string_view form : forms) {
            if (!form.empty() && lines[std::size_t(row)].starts_with(form))
                return row;
        }
    }
    return -1;
}

} // namespace

// Each row: the lines, the typed character's forms, the selected row (-1: none)
// and the row found (-1: none). The rows cover where the search starts and where
// it wraps, the two case forms a front-end gives, characters of more than one
// byte that share their first byte or their place in the store's index, lines at
// the edges of its blocks and far from the selected one, and the stores and forms
// that match nothing.
TEST_CASE("typing a character finds the next line that begins with it")
{
    const Case cases[] = {
        {"from no selection, the first line", {{"2"}, {"3"}, {"23"}}, {"2"}, -1, 0},
        {"the next line after the selected one", {{"2"}, {"3"}, {"23"}}, {"2"}, 0, 2},
        {"round to the top from the last line", {{"2"}, {"3"}, {"23"}}, {"2"}, 2, 0},
        {"round to the selected line itself", {{"2"}, {"3"}}, {"2"}, 0, 0},
        {"past the end, from the top", {{"2"}, {"3"}}, {"3"}, 5, 1},
        {"the typed lower case finds an upper-case line", {{"alfa"}, {"Beta"}}, {"b", "B"}, -1, 1},
        {"the typed upper case finds a lower-case line", {{"Beta"}, {"alfa"}}, {"a", "A"}, -1, 1},
        {"the nearer of the two forms", {{"B"}, {"3"}, {"b"}}, {"b", "B"}, 1, 2},
        {"the nearer of the two forms, round the top", {{"B"}, {"3"}, {"b"}, {"3"}}, {"b", "B"}, 2, 0},
        {"two bytes, the other case", {{"\u00e8co"}, {"\u00c8lite"}}, {"\u00e8", "\u00c8"}, 0, 1},
        {"two bytes, the same first byte", {{"\u00e8co"}, {"\u00e9poca"}}, {"\u00e9", "\u00c9"}, -1, 1},
        {"three bytes", {{"\u20ac1"}, {"\u20ac2"}}, {"\u20ac"}, 0, 1},
        {"four bytes", {{"\U0001F600"}, {"a"}, {"\U0001F600"}}, {"\U0001F600"}, 0, 2},
        {"a form of more than one character", {{"2"}, {"29"}, {"23"}}, {"23"}, -1, 2},
        {"half a character begins every line it starts", {{"7"}, {"\u00e9"}, {"\u00e8"}}, {"\xc3"}, 1, 2},
        {"the same first byte over many blocks, no whole match", {{"\u00e8", 3 * block}}, {"\u00e9", "\u00c9"}, 5, -1},
        {"the same first byte over many blocks, a match at the end",
         {{"\u00e8", 3 * block}, {"\u00e9"}}, {"\u00e9"}, 5, 3 * block},
        {"characters that share a key", {{"\u0100", 2 * block}, {"\u0180"}}, {"\u0180"}, -1, 2 * block},
        {"the last line of a block", {{"1", block - 1}, {"2"}, {"1", block}}, {"2"}, -1, block - 1},
        {"the first line of a block", {{"1", block}, {"2"}, {"1", block}}, {"2"}, 3, block},
        {"the last line of a block not yet full", {{"1", 2 * block + 6}, {"2"}}, {"2"}, 0, 2 * block + 6},
        {"later in the selected line's block", {{"1", 10}, {"2"}, {"1", block}}, {"2"}, 3, 10},
        {"earlier in the selected line's block, so in the next", {{"2"}, {"1", 10}, {"2"}, {"1", block}, {"2"}},
         {"2"}, 12, block + 12},
        {"far away, blocks without it between", {{"1", 40 * block}, {"2"}}, {"2"}, -1, 40 * block},
        {"far away round the top", {{"2"}, {"1", 40 * block}}, {"2"}, 0, 0},
        {"round the top into the selected line's block", {{"1", 7}, {"2"}, {"1", 3 * block}}, {"2"}, 9, 7},
        {"no line begins with it", {{"2"}, {"3"}}, {"z", "Z"}, -1, -1},
        {"no line of many blocks begins with it", {{"2", 5 * block}}, {"z", "Z"}, 700, -1},
        {"an empty line begins with nothing", {{""}, {"7"}}, {"7"}, -1, 1},
        {"an empty form matches no line", {{"2"}, {"3"}}, {""}, -1, -1},
        {"an empty store", {}, {"2"}, -1, -1},
        {"an empty store, from past its end", {}, {"2"}, 3, -1},
    };
    for (const Case &test : cases) {
        const std::string name = test.name;
        CAPTURE(name);
        LineStore store;
        appendRuns(store, test.lines);
        CHECK(nextRowStartingWith(store, test.after, test.forms) == test.row);
    }
}

// Lines appended after a key are found by the next key: in the block of the
// lines before them, in a block of their own, and after a key that found none.
TEST_CASE("lines appended after a key are found by the next one")
{
    LineStore store;
    const std::string_view two[] = {"2"};
    appendRuns(store, {{"1", 5}});
    CHECK(nextRowStartingWith(store, -1, two) == -1);
    store.append("2");
    CHECK(nextRowStartingWith(store, -1, two) == 5);
    appendRuns(store, {{"1", 3 * block}, {"2"}});
    CHECK(nextRowStartingWith(store, 5, two) == 3 * block + 6);
    CHECK(nextRowStartingWith(store, 3 * block + 6, two) == 5);
}

// Random lines over an alphabet of one-, two-, three- and four-byte characters
// (some sharing their first byte, some their key in the store's index), with
// empty lines and lone bytes; random keys between appends, each checked against
// every line in turn. The seed is fixed: the same lines every run.
TEST_CASE("every key finds what looking at every line finds")
{
    const std::vector<std::string_view> alphabet = {"1", "2", "9", "a", "A", "\u00e8", "\u00e9", "\u00c8", "\u0100",
                                                    "\u0180", "\u20ac", "\U0001F600", "\xc3", "\x80", ""};
    std::mt19937 random(20240607);
    const auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };
    LineStore store;
    int keys = 0;
    for (int round = 0; round < 60; ++round) {
        // Runs of a rare character make blocks without it, and far matches.
        const std::size_t rare = pick(alphabet.size());
        const std::size_t appended = 1 + pick(2 * LineStore::blockRows);
        for (std::size_t line = 0; line < appended; ++line) {
            std::string text(alphabet[pick(4) == 0 ? rare : pick(3)]);
            for (std::size_t more = pick(3); more > 0; --more)
                text += alphabet[pick(alphabet.size())];
            store.append(text);
        }
        for (int key = 0; key < 40; ++key, ++keys) {
            const std::vector<std::string_view> forms = {alphabet[pick(alphabet.size())], alphabet[pick(alphabet.size())]};
            const int after = int(pick(store.size() + 2)) - 1;
            CAPTURE(round);
            CAPTURE(after);
            CAPTURE(std::string(forms[0]));
            CAPTURE(std::string(forms[1]));
            REQUIRE(nextRowStartingWith(store, after, forms) == scanned(store, after, forms));
        }
    }
    CHECK(keys == 2400);
}
