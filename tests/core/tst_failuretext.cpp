#include "allocations.h"
#include "failuretext.h"

#include <doctest/doctest.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// Not a std::exception, though it looks like one.
struct LookAlike {
    const char *what() const noexcept { return "look-alike"; }
};

// The failure's text, read while memory cannot be had.
template <typename Failure>
std::string textOf(const Failure &failure)
{
    try {
        throw failure;
    } catch (...) {
        std::string_view text;
        {
            const RefusedAllocations noMemory;
            text = currentFailureText();
        }
        return std::string(text);
    }
}

} // namespace

TEST_CASE("a failure's text is a std::exception's own message, a general one otherwise")
{
    CHECK(textOf(std::runtime_error("Disco pieno")) == "Disco pieno");
    CHECK(textOf(std::bad_alloc()) == std::bad_alloc().what());
    CHECK(textOf(42) == "Errore sconosciuto");
    CHECK(textOf(LookAlike()) == "Errore sconosciuto");
}
