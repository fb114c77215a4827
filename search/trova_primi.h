#pragma once

// The prime search: tests every whole number from 2 to searchLimit by plain trial
// division and appends the decimal text of each prime to a line list, one line
// at a time, in ascending order, as soon as it is found.
// The search owns no lines and catches nothing: whatever the destination throws
// when it refuses a line ends the run and reaches the caller unchanged.

#include <cstdint>
#include <string_view>

// The highest whole number a search tests.
inline constexpr std::int32_t searchLimit = 1000;

// The destination of a search: a list of text lines that only grows at its end.
class LineList {
public:
    // Appends one line; throws when the line cannot be stored.
    virtual void append(std::string_view line) = 0;

protected:
    ~LineList() = default;
};

void Trova_primi(LineList &destination);
