#include "text.h"

#include <windows.h>

#include <cstddef>

int widen(std::string_view text, wchar_t *wide, int capacity)
{
    // A UTF-8 character never takes fewer bytes than UTF-16 units.
    const int bytes = text.size() < std::size_t(capacity) ? int(text.size()) : capacity;
    return MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, wide, capacity);
}
