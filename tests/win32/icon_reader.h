#pragma once

#include <windows.h>

// What icon_reader.dll's readIcons, run in a thread of the program under test,
// reports of a window's icons there: for the small and the big one, the handle
// WM_GETICON gives and its size, and whether a handle the window had before is
// still an icon. Icons are the objects of the process that made them (under
// Wine another process cannot read them), so they are read inside it.
struct WindowIcons {
    HWND window;
    struct Icon {
        HICON previous;     // given: a handle the window had before, or null
        BOOL previousValid; // whether that handle is still an icon
        HICON handle;       // WM_GETICON's answer
        LONG width, height; // its size; 0 if it has none
    } icons[2];             // ICON_SMALL, ICON_BIG
};
