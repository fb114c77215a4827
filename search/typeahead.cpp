/*
 * Goes once round the stored lines from the row after the selection, comparing bytes in place.
 */
#include "typeahead.h"

#include <algorithm>
#include <cstddef>

namespace {

bool beginsWithAny(std::string_view line, std::span<const std::string_view> forms)
{
    // The first byte decides for almost every line.
    return !line.empty() && std::ranges::any_of(forms, [line](std::string_view form) {
        return !form.empty() && line.front() == form.front() && line.starts_with(form);
    });
}

} // namespace

int nextRowStartingWith(const LineStore &lines, int after, std::span<const std::string_view> forms)
{
    const std::size_t count = lines.size();
    const std::size_t start = after < 0 ? 0 : std::min(std::size_t(after) + 1, count);
    for (std::size_t step = 0; step < count; ++step) {
        // With 5 lines and `after` 3, the rows run 4, 0, 1, 2, 3: the selected row comes last, so
        // a sole match is found again.
        const std::size_t row = start + step < count ? start + step : start + step - count;
        if (beginsWithAny(lines[row], forms))
            return int(row);
    }
    return -1;
}
