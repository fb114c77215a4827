// The program as it ships, but with a list that accepts only the given number of
// lines and refuses every line after them, the way a list that has run out of
// memory does, and that may hold lines already when its window first shows:
// those of as many presses.
// usage: refusing_primi LINES [PRESSES]
#include "primi.h"

#include <shellapi.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 2 && argc != 3)
        return 2;
    const unsigned long capacity = std::wcstoul(argv[1], nullptr, 10);
    const long presses = argc == 3 ? std::wcstol(argv[2], nullptr, 10) : 0;
    LocalFree(argv);

    TForm1 window;
    if (!window.create(instance))
        return 1;
    Form1 = &window;
    window.Lista_primi.storeForTests().setCapacityForTests(capacity);
    for (long press = 0; press < presses; ++press)
        window.Cerca_primiClick();
    ShowWindow(window.handle(), show);
    return runMessageLoop(window.handle());
}
