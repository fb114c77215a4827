// store_index_bytes_per_line_1M, _10M: the heap the line store takes beyond the
// lines themselves (its text and one 32-bit end per line, as a store without the
// type-ahead index keeps them, filled alike in the same run), per line, at
// 1,000,000 and 10,000,000 lines of presses.
#include "heapbytes.h"
#include "linestore.h"
#include "trova_primi.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

#ifdef _WIN32
constexpr const char *prefix = "win32_";
#else
constexpr const char *prefix = "";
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
    const std::size_t before = heapBytes();
    Store store;
    for (std::size_t line = 0; line < count; ++line)
        store.append(press[line % press.size()]);
    return heapBytes() - before;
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
