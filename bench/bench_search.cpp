// search_vs_floor: one run of the search into a destination that keeps nothing,
// against a bare loop doing the same 498,501 signed 32-bit remainders. The search
// is the plain one, every divisor tried: a figure well below 1 means it skips
// divisions (a square-root bound, an early exit), and misses its goal as surely
// as a slow one.
#include "alternate.h"
#include "trova_primi.h"

#include <cstdint>

namespace {

struct Discard : LineList {
    void append(std::string_view) override {}
};

volatile std::int32_t sink;

void floorLoop()
{
    std::int32_t primes = 0;
    for (std::int32_t n = 2; n <= 1000; ++n) {
        bool prime = true;
        for (std::int32_t a = 2; a <= n - 1; ++a) {
            if (n % a == 0)
                prime = false;
        }
        primes += prime;
    }
    sink = primes;
}

} // namespace

int main()
{
    Discard discard;
    const double ratio = medianRatio(
        301, noSetup, [&] { Trova_primi(discard); }, noSetup, floorLoop);
    printFigure("search_vs_floor", ratio, 0.95, 1.05);
}
