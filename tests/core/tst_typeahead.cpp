#include "typeahead.h"

#include <doctest/doctest.h>

#include <string_view>
#include <vector>

namespace {

struct Case {
    const char *name;
    std::vector<std::string_view> lines;
    std::vector<std::string_view> forms;
    int after;
    int row;
};

} // namespace

// Each row: the lines, the typed character's forms, the selected row (-1: none)
// and the row found (-1: none). The rows cover where the search starts and where
// it wraps, the two case forms a front-end gives, characters of more than one
// byte that share their first byte, and the stores and forms that match nothing.
TEST_CASE("typing a character finds the next line that begins with it")
{
    const Case cases[] = {
        {"from no selection, the first line", {"2", "3", "23"}, {"2"}, -1, 0},
        {"the next line after the selected one", {"2", "3", "23"}, {"2"}, 0, 2},
        {"round to the top from the last line", {"2", "3", "23"}, {"2"}, 2, 0},
        {"round to the selected line itself", {"2", "3"}, {"2"}, 0, 0},
        {"past the end, from the top", {"2", "3"}, {"3"}, 5, 1},
        {"the typed lower case finds an upper-case line", {"alfa", "Beta"}, {"b", "B"}, -1, 1},
        {"the typed upper case finds a lower-case line", {"Beta", "alfa"}, {"a", "A"}, -1, 1},
        {"two bytes, the other case", {"\u00e8co", "\u00c8lite"}, {"\u00e8", "\u00c8"}, 0, 1},
        {"two bytes, the same first byte", {"\u00e8co", "\u00e9poca"}, {"\u00e9", "\u00c9"}, -1, 1},
        {"three bytes", {"\u20ac1", "\u20ac2"}, {"\u20ac"}, 0, 1},
        {"no line begins with it", {"2", "3"}, {"z", "Z"}, -1, -1},
        {"an empty line begins with nothing", {"", "7"}, {"7"}, -1, 1},
        {"an empty form matches no line", {"2", "3"}, {""}, -1, -1},
        {"an empty store", {}, {"2"}, -1, -1},
        {"an empty store, from past its end", {}, {"2"}, 3, -1},
    };
    for (const Case &test : cases) {
        CAPTURE(test.name);
        LineStore store;
        for (std::string_view line : test.lines)
            store.append(line);
        CHECK(nextRowStartingWith(store, test.after, test.forms) == test.row);
    }
}
