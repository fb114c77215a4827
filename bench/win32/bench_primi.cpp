// The program's own form, for the benchmarks: it may hold the lines of PRESSES
// presses before it shows, after a FIRST line of ASCII text, and it reports its
// first frame.
// usage: bench_primi [PRESSES [FIRST]]
#include "firstpaint.h"
#include "primi.h"

#include <cwchar>
#include <string>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int show)
{
    // Read without the shell's parser: the program itself loads no shell library,
    // and its start-up is measured as it is.
    wchar_t *rest = nullptr;
    const long presses = std::wcstol(arguments, &rest, 10);
    while (*rest == L' ')
        ++rest;
    const std::string first(rest, rest + std::wcslen(rest));
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    TForm1 window;
    if (!window.create(instance))
        return 1;
    Form1 = &window;
    if (!first.empty()) {
        window.Lista_primi.append(first);
        window.Lista_primi.showAppendedLines();
    }
    for (long press = 0; press < presses; ++press)
        window.Cerca_primiClick();
    ShowWindow(window.handle(), show);
    return runReportingFirstPaint(window.handle());
}
