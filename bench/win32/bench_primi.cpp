// The program's own form, for the benchmarks: it may hold the lines of PRESSES
// presses before it shows, and it reports its first frame.
// usage: bench_primi [PRESSES]
#include "firstpaint.h"
#include "primi.h"

#include <cwchar>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int show)
{
    // Read without the shell's parser: the program itself loads no shell library,
    // and its start-up is measured as it is.
    const long presses = std::wcstol(arguments, nullptr, 10);
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    TForm1 window;
    if (!window.create(instance))
        return 1;
    Form1 = &window;
    for (long press = 0; press < presses; ++press)
        window.Cerca_primiClick();
    ShowWindow(window.handle(), show);
    return runReportingFirstPaint(window.handle());
}
