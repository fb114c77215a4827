// The program as it ships, but with a list box that refuses the N-th line it is
// given, the way a list box that cannot grow or cannot store a text does.
// usage: refusing_primi N RESULT   (RESULT: -1 for LB_ERR, -2 for LB_ERRSPACE)
#include "primi.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>

namespace {

int refuseAt = 0;
LRESULT refusal = LB_ERR;
int added = 0;

LRESULT CALLBACK refuseNthLine(HWND listBox, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == LB_ADDSTRING && ++added == refuseAt)
        return refusal;
    return DefSubclassProc(listBox, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 3)
        return 2;
    refuseAt = std::wcstol(argv[1], nullptr, 10);
    refusal = std::wcstol(argv[2], nullptr, 10);
    LocalFree(argv);

    TForm1 window;
    if (!window.create(instance))
        return 1;
    Form1 = &window;
    SetWindowSubclass(window.Lista_primi, refuseNthLine, 0, 0);
    ShowWindow(window.handle(), show);
    return runMessageLoop(window.handle());
}
