// The program's own form, for the benchmarks: it may hold the lines of PRESSES
// presses before it shows, after a FIRST line of ASCII text, and it reports its
// first frame. With a second count, a second form beside the first, in the same
// thread: two lists whose presses and keys reach them alike.
// usage: bench_primi [PRESSES[,PRESSES] [FIRST]]
#include "firstpaint.h"
#include "primi.h"

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int show)
{
    // Read without the shell's parser: the program itself loads no shell library,
    // and its start-up is measured as it is.
    wchar_t *rest = arguments;
    std::vector<long> pressCounts{std::wcstol(rest, &rest, 10)};
    while (*rest == L',')
        pressCounts.push_back(std::wcstol(rest + 1, &rest, 10));
    while (*rest == L' ')
        ++rest;
    const std::string first(rest, rest + std::wcslen(rest));
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    std::vector<std::unique_ptr<TForm1>> forms;
    std::vector<HWND> windows;
    for (const long presses : pressCounts) {
        TForm1 &form = *forms.emplace_back(std::make_unique<TForm1>());
        if (!form.create(instance))
            return 1;
        if (!Form1)
            Form1 = &form;
        if (!first.empty()) {
            form.Lista_primi.append(first);
            form.Lista_primi.showAppendedLines();
        }
        for (long press = 0; press < presses; ++press)
            form.Cerca_primiClick();
        windows.push_back(form.handle());
    }
    for (HWND window : windows)
        ShowWindow(window, show);
    return runReportingFirstPaint(windows);
}
