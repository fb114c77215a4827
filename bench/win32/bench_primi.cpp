// The program's own form, for the benchmarks: it may hold the lines of PRESSES
// presses before it shows, and it reports its first frame.
// usage: bench_primi [PRESSES]
#include "firstpaint.h"
#include "primi.h"

#include <shellapi.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const long presses = argc == 2 ? std::wcstol(argv[1], nullptr, 10) : 0;
    LocalFree(argv);

    TForm1 window;
    if (!window.create(instance))
        return 1;
    Form1 = &window;
    for (long press = 0; press < presses; ++press)
        window.Cerca_primiClick();
    ShowWindow(window.handle(), show);
    return runReportingFirstPaint(window.handle());
}
