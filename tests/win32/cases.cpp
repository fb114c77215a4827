// doctest's own code, once for every test program.
#define DOCTEST_CONFIG_IMPLEMENT
#include "cases.h"

#include <windows.h>

#include <string>
#include <vector>

int runCases(int argc, wchar_t *argv[], int first, const char *excluded)
{
    // Fills the program name's place at argv[0].
    std::vector<std::string> options{"test"};
    for (int i = first; i < argc; ++i) {
        // The length -1 makes the count include the terminator: "-s" needs 3 bytes, and pop_back
        // leaves 2.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string option(std::size_t(bytes), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, option.data(), bytes, nullptr, nullptr);
        option.pop_back(); // the terminator
        options.push_back(option);
    }
    // These point into the strings of options, which must therefore stay unchanged until run()
    // returns.
    std::vector<const char *> pointers;
    pointers.reserve(options.size());
    for (const std::string &option : options)
        pointers.push_back(option.c_str());
    doctest::Context context(int(pointers.size()), pointers.data());
    if (excluded)
        context.addFilter("test-suite-exclude", excluded);
    return context.run();
}
