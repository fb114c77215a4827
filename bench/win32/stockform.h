/*
 * Builds a complete but still hidden top-level window in one constructor run, which a caller then
 * shows and drives through its own window procedure. The screen's density is read first, because
 * the frame, the fonts and the children are all sized from it. A step that fails returns early,
 * and callers learn of it only through a null handle.
 */
#pragma once

// The program's form as a plain Win32 program builds it from stock controls,
// created as the program creates its own: a window of the form's size where the
// form stands, with the button, a list box of the given style and the label, in
// the form's fonts at the screen's density.

#include "resource.h"

#include <windows.h>

#include <commctrl.h>

// Owns the two fonts but not the window, which the destructor leaves alone. The controls keep
// using the fonts they were sent, so the object has to outlive them.
class StockForm {
public:
    StockForm(HINSTANCE instance, WNDPROC windowProc, const wchar_t *caption, DWORD listStyle)
    {
        INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&common);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, L"MAINICON");
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = L"StockForm";
        // A second form in the same process finds the class registered and reuses it, along with
        // the window procedure given the first time.
        if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return;

        HDC screen = GetDC(nullptr);
        dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        // This is the client area; the adjustment below moves left and top below zero, hence the
        // subtractions when the window is created. At 120 dpi the client area is 420 by 361.
        RECT frame{0, 0, scaled(336), scaled(289)};
        AdjustWindowRectEx(&frame, style, FALSE, 0);
        HWND made = CreateWindowExW(0, windowClass.lpszClassName, caption, style, 215, 145, frame.right - frame.left,
                                    frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
        if (!made)
            return;

        struct Control {
            const wchar_t *windowClass, *caption;
            DWORD style, extendedStyle;
            int id, left, top, width, height;
            HFONT font;
        };
        formFont = createFont(11);
        listFont = createFont(13);
        const Control controls[] = {
            {L"BUTTON", L"Ricerca primi", WS_TABSTOP | BS_PUSHBUTTON, 0, IDC_CERCA_PRIMI, 32, 32, 113, 33, formFont},
            {L"LISTBOX", L"", listStyle, WS_EX_CLIENTEDGE, IDC_LISTA_PRIMI, 176, 32, 129, 225, listFont},
            {L"STATIC", L"Numeri primi:", SS_LEFT, 0, IDC_LABEL1, 176, 16, 60, 13, formFont},
        };
        for (const Control &control : controls) {
            HWND child = CreateWindowExW(control.extendedStyle, control.windowClass, control.caption,
                                         WS_CHILD | WS_VISIBLE | control.style, scaled(control.left),
                                         scaled(control.top), scaled(control.width), scaled(control.height), made,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
            if (!child)
                return;
            // No redraw is asked for, since the parent is not visible yet.
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(control.font), FALSE);
        }
        // Comes after the font, because a list box sets its row height anew when it is given one.
        SendMessageW(GetDlgItem(made, IDC_LISTA_PRIMI), LB_SETITEMHEIGHT, 0, scaled(16));
        // Set last, so that a handle is only given out once every control exists.
        window = made;
    }

    ~StockForm()
    {
        DeleteObject(formFont);
        DeleteObject(listFont);
    }

    StockForm(const StockForm &) = delete;
    StockForm &operator=(const StockForm &) = delete;

    // Null if the form could not be made.
    HWND handle() const { return window; }
    HWND list() const { return GetDlgItem(window, IDC_LISTA_PRIMI); }

private:
    // Rounds to the nearest pixel: 113 at 120 dpi is 141.25, so 141.
    int scaled(int pixels) const { return MulDiv(pixels, dpi, 96); }

    HFONT createFont(int characterHeight) const
    {
        // A negative height asks for the height of the characters rather than of the cell: 11 at
        // 120 dpi becomes -14.
        return CreateFontW(-scaled(characterHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           L"MS Sans Serif");
    }

    int dpi = 96;
    HFONT formFont = nullptr, listFont = nullptr;
    HWND window = nullptr;
};
