// The floor for the start-up benchmark that counts: a Win32 program built as the
// program is, with its resources, that shows a window of the program's size
// with the same three stock controls (button, owner-data list box, label) in
// the form's fonts, created as the program creates them, up to its first frame.
#include "firstpaint.h"
#include "listbox.h"
#include "resource.h"

#include <commctrl.h>

namespace {

// The driver's WM_CLOSE reaches DefWindowProcW, which destroys the window; the quit message posted
// then ends the loop in runReportingFirstPaint with code 0.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

HFONT createFont(int characterHeight, int dpi)
{
    // A negative height asks for the height of the characters, not of the cell. MulDiv rounds to
    // nearest: 11 at 120 dpi is 13.75, so -14.
    return CreateFontW(-MulDiv(characterHeight, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       L"MS Sans Serif");
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    // A system colour given in place of a brush must be its index plus one, so that index 0 is not
    // taken for no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"BenchControls";
    if (!RegisterClassExW(&windowClass))
        return 1;

    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, scaled(336), scaled(289)};
    // The scaled 336 by 289 is the client area. This grows it by the caption and borders, which
    // makes left and top negative, so the outer size is taken as differences.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    // Without WS_VISIBLE the window stays hidden until ShowWindow, so the first frame already has
    // every control and font in place.
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Controlli", style, 215, 145,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                                  nullptr);
    if (!window)
        return 1;

    struct Control {
        const wchar_t *windowClass, *caption;
        DWORD style, extendedStyle;
        // Positions and sizes are in pixels at 96 dpi and scaled at creation; at 144 dpi the
        // list's left edge, 176, becomes 264. A fontHeight of 13 picks the list's font, any other
        // the form's.
        int id, left, top, width, height, fontHeight;
    };
    const Control form[] = {
        {L"BUTTON", L"Ricerca primi", WS_TABSTOP | BS_PUSHBUTTON, 0, IDC_CERCA_PRIMI, 32, 32, 113, 33, 11},
        {L"LISTBOX", L"", ListBox::style, WS_EX_CLIENTEDGE, IDC_LISTA_PRIMI, 176, 32, 129, 225, 13},
        {L"STATIC", L"Numeri primi:", SS_LEFT, 0, IDC_LABEL1, 176, 16, 60, 13, 11},
    };
    HFONT formFont = createFont(11, dpi), listFont = createFont(13, dpi);
    for (const Control &control : form) {
        HWND made = CreateWindowExW(control.extendedStyle, control.windowClass, control.caption,
                                    WS_CHILD | WS_VISIBLE | control.style, scaled(control.left), scaled(control.top),
                                    scaled(control.width), scaled(control.height), window,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
        if (!made)
            return 1;
        // FALSE asks for no redraw, as nothing is on the screen yet.
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(control.fontHeight == 13 ? listFont : formFont),
                     FALSE);
    }
    SendMessageW(GetDlgItem(window, IDC_LISTA_PRIMI), LB_SETITEMHEIGHT, 0, scaled(16));
    ShowWindow(window, show);
    const int code = runReportingFirstPaint(window);
    // A control does not own the font it is sent, so both must outlive the controls; they are
    // deleted once the loop has ended.
    DeleteObject(formFont);
    DeleteObject(listFont);
    return code;
}
