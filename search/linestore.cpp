#include "linestore.h"

#include <limits>
#include <new>

void LineStore::append(std::string_view line)
{
    // The offsets are 32-bit: the text of all lines together stays under 4 GiB.
    if (size() >= capacity || line.size() > std::numeric_limits<std::uint32_t>::max() - text.size())
        throw InsertLineError();
    const std::size_t oldSize = text.size();
    try {
        text.append(line);
        lineEnds.push_back(std::uint32_t(text.size()));
    } catch (const std::bad_alloc &) {
        text.resize(oldSize);
        throw InsertLineError();
    }
}
