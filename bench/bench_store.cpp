// store_index_bytes_per_line_1M, _10M: the heap the line store takes beyond the
// lines themselves (its text and one 32-bit end per line, as a store without the
// type-ahead index keeps them, filled alike in the same run), per line, at
// 1,000,000 and 10,000,000 lines of presses.
#include "linestore.h"
#include "trova_primi.h"

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::size_t heapBytes = 0;

#ifdef _WIN32
constexpr const char *prefix = "win32_";
std::size_t heldBytes(void *memory) { return _msize(memory); }
#else
constexpr const char *prefix = "";
std::size_t heldBytes(void *memory) { return malloc_usable_size(memory); }
#endif

// The store as it would be without the index.
struct PlainStore : LineList {
    std::string text;
    std::vector<std::uint32_t> ends;
    void append(std::string_view line) override
    {
        text.append(line);
        ends.push_back(std::uint32_t(text.size()));
    }
};

struct Lines : LineList {
    std::vector<std::string> lines;
    void append(std::string_view line) override { lines.emplace_back(line); }
};

template <typename Store>
std::size_t bytesHolding(const std::vector<std::string> &press, std::size_t count)
{
    const std::size_t before = heapBytes;
    Store store;
    for (std::size_t line = 0; line < count; ++line)
        store.append(press[line % press.size()]);
    return heapBytes - before;
}

int run()
{
    Lines press;
    Trova_primi(press);
    for (const std::size_t count : {std::size_t(1'000'000), std::size_t(10'000'000)}) {
        const double extra = double(bytesHolding<LineStore>(press.lines, count))
                             - double(bytesHolding<PlainStore>(press.lines, count));
        std::printf("%sstore_index_bytes_per_line_%s %.4f 0.20\n", prefix, count == 1'000'000 ? "1M" : "10M",
                    extra / double(count));
    }
    return 0;
}

} // namespace

// The bytes each allocation holds, as the C library gives them, counted where
// it is made and freed.
void *operator new(std::size_t size)
{
    void *memory = std::malloc(size == 0 ? 1 : size);
    if (!memory)
        throw std::bad_alloc();
    heapBytes += heldBytes(memory);
    return memory;
}

void operator delete(void *memory) noexcept
{
    if (memory)
        heapBytes -= heldBytes(memory);
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    operator delete(memory);
}

#ifdef _WIN32
int wmain()
{
    return run();
}
#else
int main()
{
    return run();
}
#endif
