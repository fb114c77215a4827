// The comparison for the press benchmarks: the program's form with a stock list
// box in place of the owner-data one, a list that holds its own strings, as a
// plain Win32 program has it. A press runs the same search and adds each line
// with LB_ADDSTRING, the burst drawn once as the program's list draws it (redraw
// off for the burst, one invalidation after). It may hold the lines of PRESSES
// presses before it shows, added the same way, and it reports its first frame.
// usage: bench_stock [PRESSES]
#include "firstpaint.h"
#include "resource.h"
#include "trova_primi.h"

#include <windows.h>

#include <cstddef>
#include <cwchar>
#include <iterator>
#include <string_view>

namespace {

constexpr int linesPerPress = 168;

class StockList : public LineList {
public:
    explicit StockList(HWND list) : list(list) {}

    void append(std::string_view line) override
    {
        wchar_t wide[16]{};
        for (std::size_t at = 0; at < line.size() && at + 1 < std::size(wide); ++at)
            wide[at] = wchar_t(line[at]);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
    }

private:
    HWND list;
};

void press(HWND list)
{
    StockList lines(list);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    Trova_primi(lines);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_CERCA_PRIMI && HIWORD(wParam) == BN_CLICKED) {
        press(GetDlgItem(window, IDC_LISTA_PRIMI));
        return 0;
    }
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

HFONT createFont(int characterHeight, int dpi)
{
    return CreateFontW(-MulDiv(characterHeight, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       L"MS Sans Serif");
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int show)
{
    const long presses = std::wcstol(arguments, nullptr, 10);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"BenchStock";
    if (!RegisterClassExW(&windowClass))
        return 1;

    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, scaled(336), scaled(289)};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Lista comune", style, 215, 145,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                                  nullptr);
    if (!window)
        return 1;

    struct Control {
        const wchar_t *windowClass, *caption;
        DWORD style, extendedStyle;
        int id, left, top, width, height, fontHeight;
    };
    const Control form[] = {
        {L"BUTTON", L"Ricerca primi", WS_TABSTOP | BS_PUSHBUTTON, 0, IDC_CERCA_PRIMI, 32, 32, 113, 33, 11},
        {L"LISTBOX", L"", LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, IDC_LISTA_PRIMI, 176, 32,
         129, 225, 13},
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
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(control.fontHeight == 13 ? listFont : formFont),
                     FALSE);
    }
    HWND list = GetDlgItem(window, IDC_LISTA_PRIMI);
    SendMessageW(list, LB_SETITEMHEIGHT, 0, scaled(16));
    // Room for the lines given before the show, and for the presses timed after.
    SendMessageW(list, LB_INITSTORAGE, WPARAM(presses + 1000) * linesPerPress,
                 LPARAM(presses + 1000) * linesPerPress * 16);
    for (long done = 0; done < presses; ++done)
        press(list);
    ShowWindow(window, show);
    const int code = runReportingFirstPaint(window);
    DeleteObject(formFont);
    DeleteObject(listFont);
    return code;
}
