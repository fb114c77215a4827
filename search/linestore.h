#pragma once

// The lines of a list, stored compactly: the text of every line end to end in one
// buffer, and one end offset per line, so a million lines of a few digits cost a
// few megabytes. Lines are only ever appended. A line that cannot be stored is
// refused with InsertLineError and leaves the store as it was.

#include "insertlineerror.h"
#include "trova_primi.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LineStore : public LineList {
public:
    // The most lines a list can address: rows are numbered with an int.
    static constexpr std::size_t naturalCapacity = INT_MAX;

    void append(std::string_view line) override;

    std::size_t size() const { return lineEnds.size(); }
    std::string_view operator[](std::size_t row) const
    {
        const std::uint32_t start = row == 0 ? 0 : lineEnds[row - 1];
        return {text.data() + start, lineEnds[row] - start};
    }

    // Lets a test make the store refuse lines long before memory runs out.
    void setCapacity(std::size_t lines) { capacity = lines; }

private:
    std::string text;
    std::vector<std::uint32_t> lineEnds;
    std::size_t capacity = naturalCapacity;
};
