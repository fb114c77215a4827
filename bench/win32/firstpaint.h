#pragma once

// How the Windows bench programs say that their window's first frame is done:
// they set a named event, which the benchmark driver waits on.

#include <windows.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>

inline constexpr wchar_t firstPaintEvent[] = L"primi-bench-first-paint";

// Runs the message loop until a window closes. The first time nothing is left
// to handle after the windows have shown, every paint they needed is done (a
// paint is only ever handed out once the queue is otherwise empty): that is the
// first frame, reported once.
template <typename Windows>
int runReportingFirstPaint(const Windows &windows)
{
    bool reported = false;
    MSG message;
    for (;;) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return int(message.wParam);
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!reported && std::all_of(std::begin(windows), std::end(windows), IsWindowVisible)) {
            reported = true;
            if (HANDLE painted = OpenEventW(EVENT_MODIFY_STATE, FALSE, firstPaintEvent)) {
                SetEvent(painted);
                CloseHandle(painted);
            }
        }
        WaitMessage();
    }
}

inline int runReportingFirstPaint(HWND window)
{
    return runReportingFirstPaint(std::initializer_list<HWND>{window});
}
