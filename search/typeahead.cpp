#include "typeahead.h"

#include <algorithm>
#include <cstddef>

namespace {

// The first row at or after `from` whose line begins with `form`, or `none`. The
// store names the blocks that can hold one; in the first of them every such line
// begins with the form's whole character, so a search looks at two blocks' lines
// at most, unless the form is longer than one character or shares its key.
std::size_t firstFrom(const LineStore &lines, std::size_t from, std::string_view form)
{
    const std::size_t count = lines.size();
    for (std::size_t block = lines.nextBlockFor(form, from / LineStore::blockRows); block != LineStore::none;
         block = lines.nextBlockFor(form, block + 1)) {
        const std::size_t end = std::min(count, (block + 1) * LineStore::blockRows);
        for (std::size_t row = std::max(from, block * LineStore::blockRows); row < end; ++row) {
            if (lines[row].starts_with(form))
                return row;
        }
    }
    return LineStore::none;
}

} // namespace

int nextRowStartingWith(const LineStore &lines, int after, std::span<const std::string_view> forms)
{
    const std::size_t count = lines.size();
    const std::size_t start = after < 0 ? 0 : std::min(std::size_t(after) + 1, count);
    // The nearest match of any form, counting on from the start and round to the top.
    std::size_t nearest = count;
    int row = -1;
    for (std::string_view form : forms) {
        std::size_t found = firstFrom(lines, start, form);
        if (found == LineStore::none)
            found = firstFrom(lines, 0, form);
        if (found == LineStore::none)
            continue;
        const std::size_t distance = found >= start ? found - start : found + count - start;
        if (distance < nearest) {
            nearest = distance;
            row = int(found);
        }
    }
    return row;
}
