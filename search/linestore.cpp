#include "linestore.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

namespace {

constexpr std::size_t wordBits = 64;

// The bytes of the first character as its lead byte announces them.
std::size_t announcedBytes(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text.front());
    return lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// A key is read from the first character's bytes, as many as there are: any
// line that begins with a whole character has that character's key.
std::size_t keyBytes(std::string_view text)
{
    return std::min(announcedBytes(text), text.size());
}

std::size_t keyOf(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x80)
        return lead;
    // The code point's low bits, so that the letters of the Latin-1 range, which
    // share their lead byte, each have a key of their own.
    std::size_t value = lead;
    for (std::size_t i = 1; i < keyBytes(text); ++i)
        value = value << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    return 0x80 | (value & 0x7F);
}

} // namespace

void LineStore::BlockSet::reserveFor(std::size_t block)
{
    for (std::vector<std::uint64_t> &level : levels) {
        block /= wordBits;
        if (level.capacity() <= block)
            level.reserve(std::max(block + 1, 2 * level.capacity()));
    }
}

void LineStore::BlockSet::insert(std::size_t block) noexcept
{
    for (std::vector<std::uint64_t> &level : levels) {
        const std::size_t word = block / wordBits;
        if (level.size() <= word)
            level.resize(word + 1);
        level[word] |= std::uint64_t(1) << (block % wordBits);
        block = word;
    }
}

std::size_t LineStore::BlockSet::next(std::size_t block) const
{
    // Up to the first level with a bit at or after the block's own, then down
    // along the first bits.
    int level = 0;
    for (;; ++level) {
        if (level == levelCount)
            return none;
        const std::vector<std::uint64_t> &bits = levels[std::size_t(level)];
        const std::size_t word = block / wordBits;
        if (word >= bits.size())
            return none;
        const std::uint64_t after = bits[word] & (~std::uint64_t(0) << (block % wordBits));
        if (after != 0) {
            block = word * wordBits + std::size_t(std::countr_zero(after));
            break;
        }
        block = word + 1;
    }
    while (level-- > 0)
        block = block * wordBits + std::size_t(std::countr_zero(levels[std::size_t(level)][block]));
    return block;
}

void LineStore::append(std::string_view line)
{
    static_assert((naturalCapacity + blockRows - 1) / blockRows <= std::size_t(1) << 24,
                  "four levels of 64 bits cover every block");
    // The offsets are 32-bit: the text of all lines together stays under 4 GiB.
    if (size() >= capacity || line.size() > std::numeric_limits<std::uint32_t>::max() - text.size())
        throw InsertLineError();
    const std::size_t block = size() / blockRows;
    BlockSet *starting = line.empty() ? nullptr : &blocksStarting[keyOf(line)];
    const std::size_t oldSize = text.size();
    try {
        if (starting)
            starting->reserveFor(block);
        text.append(line);
        lineEnds.push_back(std::uint32_t(text.size()));
    } catch (const std::bad_alloc &) {
        text.resize(oldSize);
        throw InsertLineError();
    }
    if (starting)
        starting->insert(block);
}

std::size_t LineStore::nextBlockFor(std::string_view prefix, std::size_t block) const
{
    const std::size_t blocks = (size() + blockRows - 1) / blockRows;
    if (prefix.empty() || block >= blocks)
        return none;
    // A prefix that ends inside its first character could begin lines of
    // several keys: every block may hold one.
    if (prefix.size() < announcedBytes(prefix))
        return block;
    return blocksStarting[keyOf(prefix)].next(block);
}
