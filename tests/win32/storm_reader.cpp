// Reads the running program from outside, as a screen reader does, for a storm
// test driven from the X display: answers one request a line on standard input,
// one answer a line.
//   count       the number of lines in the list
//   lines A B   lines A to B-1, one a line
//   box         the text of the program's message box, or "-" when none is open
//   dismiss     presses OK in the message box
//   state       the main window's state as Windows has it, and what has the focus
//   repaint     asks for the main window to be painted again
//   painted     "yes" once it has been, "no" while it waits
//   client      the main window's client area, "WIDTH x HEIGHT", and "minimised" if it is
//   menu        "yes" while the program is in a menu (its window menu, say), else "no"
//   press       presses the button as a click does, also while the window is minimised
// usage: storm_reader   (once the program's window is on the screen)
#include "outside.h"

#include <cstdio>
#include <cstring>

namespace {

// Also while hidden with its owner, when the main window is minimised.
HWND messageBoxOf(HWND window)
{
    HWND box = FindWindowW(L"#32770", L"primi");
    return box && GetWindow(box, GW_OWNER) == window ? box : nullptr;
}

int serve(HWND window)
{
    const AccessibleList list(GetDlgItem(window, IDC_LISTA_PRIMI));
    if (!list.valid()) {
        std::fprintf(stderr, "storm_reader: the list has no accessible object\n");
        return 1;
    }
    char request[64];
    while (std::fgets(request, sizeof request, stdin)) {
        long first = 0;
        long end = 0;
        if (std::strncmp(request, "count", 5) == 0) {
            std::printf("%ld\n", list.childCount());
        } else if (std::sscanf(request, "lines %ld %ld", &first, &end) == 2) {
            for (long row = first; row < end; ++row)
                std::printf("%s\n", list.name(row + 1).c_str());
        } else if (std::strncmp(request, "box", 3) == 0) {
            HWND box = messageBoxOf(window);
            std::printf("%ls\n", box ? messageOf(box).c_str() : L"-");
        } else if (std::strncmp(request, "dismiss", 7) == 0) {
            if (HWND box = messageBoxOf(window))
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            std::printf("ok\n");
        } else if (std::strncmp(request, "repaint", 7) == 0) {
            InvalidateRect(window, nullptr, FALSE);
            std::printf("ok\n");
        } else if (std::strncmp(request, "painted", 7) == 0) {
            std::printf("%s\n", GetUpdateRect(window, nullptr, FALSE) ? "no" : "yes");
        } else if (std::strncmp(request, "client", 6) == 0) {
            RECT client{};
            GetClientRect(window, &client);
            std::printf("%ld x %ld%s\n", client.right, client.bottom, IsIconic(window) ? " minimised" : "");
        } else if (std::strncmp(request, "menu", 4) == 0) {
            GUITHREADINFO thread{};
            thread.cbSize = sizeof thread;
            GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
            std::printf("%s\n", thread.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE) ? "yes" : "no");
        } else if (std::strncmp(request, "press", 5) == 0) {
            PostMessageW(GetDlgItem(window, IDC_CERCA_PRIMI), BM_CLICK, 0, 0);
            std::printf("ok\n");
        } else if (std::strncmp(request, "state", 5) == 0) {
            GUITHREADINFO thread{};
            thread.cbSize = sizeof thread;
            GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
            std::printf("window %s, %s, %s; active %ls, focus %ls, capture %ls, flags %#lx\n",
                        IsWindow(window) ? "open" : "gone", IsWindowEnabled(window) ? "enabled" : "disabled",
                        IsIconic(window) ? "minimised" : "not minimised", className(thread.hwndActive).c_str(),
                        className(thread.hwndFocus).c_str(), className(thread.hwndCapture).c_str(),
                        static_cast<unsigned long>(thread.flags));
        } else {
            std::printf("?\n");
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int wmain()
{
    HWND window = FindWindowW(L"TForm1", L"Trova numeri primi");
    if (!window || FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "storm_reader: %s\n", window ? "COM cannot start" : "no window of the program");
        return 1;
    }
    const int status = serve(window);
    CoUninitialize();
    return status;
}
