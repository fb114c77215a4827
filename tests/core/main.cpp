#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#ifdef _WIN32
#include <cwchar>
#include <string>
#include <vector>

// The Windows build's programs start with their arguments in UTF-16; doctest's
// options are plain ASCII.
int wmain(int argc, wchar_t *argv[])
{
    std::vector<std::string> arguments(static_cast<std::size_t>(argc));
    std::vector<char *> pointers(static_cast<std::size_t>(argc));
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        arguments[i].assign(argv[i], argv[i] + std::wcslen(argv[i]));
        pointers[i] = arguments[i].data();
    }
    return doctest::Context(argc, pointers.data()).run();
}
#else
int main(int argc, char *argv[])
{
    return doctest::Context(argc, argv).run();
}
#endif
