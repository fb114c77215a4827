#pragma once

#include <string_view>

// The program's text is UTF-8, Windows' is UTF-16.

// Converts as much of `text` as fits in `wide` (no terminator) and returns the
// number of characters written.
int widen(std::string_view text, wchar_t *wide, int capacity);
