#include "trova_primi.h"

#include <charconv>

void Trova_primi(LineList &destination)
{
    char text[16];
    for (std::int32_t candidate = 2; candidate <= searchLimit; ++candidate) {
        bool prime = true;
        // Every divisor is tried, with no early exit and no square-root bound:
        // the search is the plain method on purpose.
        for (std::int32_t divisor = 2; divisor <= candidate - 1; ++divisor) {
            if (candidate % divisor == 0)
                prime = false;
        }
        if (prime) {
            const char *end = std::to_chars(text, text + sizeof text, candidate).ptr;
            destination.append(std::string_view(text, end - text));
        }
    }
}
