#pragma once

// The lines of a list, stored compactly: the text of every line end to end in one
// buffer, and one end offset per line, so a million lines of a few digits cost a
// few megabytes. Lines are only ever appended. A line that cannot be stored is
// refused with InsertLineError and leaves the store as it was.
//
// For type-ahead the store also knows, for each character a line can begin with,
// which blocks of rows hold such a line: a few bits per block of 512 lines for
// each character that occurs, so that finding the next line that begins with one
// takes the same few steps at any size.

#include "insertlineerror.h"
#include "trova_primi.h"

#include <array>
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
    static constexpr std::size_t blockRows = 512;
    static constexpr std::size_t none = std::size_t(-1);

    void append(std::string_view line) override;

    std::size_t size() const { return lineEnds.size(); }
    std::string_view operator[](std::size_t row) const
    {
        const std::uint32_t start = row == 0 ? 0 : lineEnds[row - 1];
        return {text.data() + start, lineEnds[row] - start};
    }

    // The first block at or after `block` that may hold a line beginning with
    // `prefix` (every block that does is among them), or `none`. Blocks are the
    // rows [block * blockRows, (block + 1) * blockRows).
    std::size_t nextBlockFor(std::string_view prefix, std::size_t block) const;

    // Lets a test make the store refuse lines long before memory runs out.
    void setCapacityForTests(std::size_t lines) { capacity = lines; }

private:
    // Block numbers, added in increasing order, with the next one at or after any
    // block found in one step per level: each level has a bit for each word of
    // the level below that is not zero.
    class BlockSet {
    public:
        void reserveFor(std::size_t block);
        void insert(std::size_t block) noexcept;
        std::size_t next(std::size_t block) const;

    private:
        static constexpr int levelCount = 4;
        std::array<std::vector<std::uint64_t>, levelCount> levels;
    };

    // Characters are told apart by their first UTF-8 sequence: ASCII ones each by
    // itself, the others folded into 128 keys.
    static constexpr std::size_t keyCount = 256;

    std::string text;
    std::vector<std::uint32_t> lineEnds;
    std::vector<BlockSet> blocksStarting = std::vector<BlockSet>(keyCount);
    std::size_t capacity = naturalCapacity;
};
