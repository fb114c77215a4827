// Reads the running program from outside, for a storm test driven from the X
// display: answers one request a line on standard input, one answer a line.
//   count       the number of lines in the list
//   lines A B   lines A to B-1, one a line
//   box         the text of the program's message box, or "-" when none is open
//   dismiss     presses OK in the message box
// usage: storm_reader   (once the program's window is on the screen)
#include "resource.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

HWND messageBoxOf(HWND window)
{
    HWND box = FindWindowW(L"#32770", L"primi");
    return box && GetWindow(box, GW_OWNER) == window && IsWindowVisible(box) ? box : nullptr;
}

std::wstring messageOf(HWND box)
{
    std::wstring message;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[16] = {};
        wchar_t text[256] = {};
        GetClassNameW(child, name, 16);
        if (std::wcscmp(name, L"Static") == 0 && GetWindowTextW(child, text, 256) > 0)
            message = text;
    }
    return message;
}

std::string line(HWND list, int row)
{
    wchar_t text[64] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, row, 0) >= 64 || SendMessageW(list, LB_GETTEXT, row, LPARAM(text)) < 0)
        return "(none)";
    char narrow[64] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

} // namespace

int wmain()
{
    HWND window = FindWindowW(L"TForm1", L"Trova numeri primi");
    if (!window)
        return 1;
    HWND list = GetDlgItem(window, IDC_LISTA_PRIMI);
    char request[64];
    while (std::fgets(request, sizeof request, stdin)) {
        int first = 0;
        int end = 0;
        if (std::strncmp(request, "count", 5) == 0) {
            std::printf("%ld\n", long(SendMessageW(list, LB_GETCOUNT, 0, 0)));
        } else if (std::sscanf(request, "lines %d %d", &first, &end) == 2) {
            for (int row = first; row < end; ++row)
                std::printf("%s\n", line(list, row).c_str());
        } else if (std::strncmp(request, "box", 3) == 0) {
            HWND box = messageBoxOf(window);
            std::printf("%ls\n", box ? messageOf(box).c_str() : L"-");
        } else if (std::strncmp(request, "dismiss", 7) == 0) {
            if (HWND box = messageBoxOf(window))
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            std::printf("ok\n");
        } else {
            std::printf("?\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
