// The comparison for the press benchmarks: the program's form with a stock list
// box in place of the owner-data one, a list that holds its own strings, as a
// plain Win32 program has it. A press runs the same search and adds each line
// with LB_ADDSTRING, the burst drawn once as the program's list draws it (redraw
// off for the burst, one invalidation after). It may hold the lines of PRESSES
// presses before it shows, added the same way, and it reports its first frame.
// With a second count, a second form beside the first, in the same thread.
// usage: bench_stock [PRESSES[,PRESSES]]
#include "firstpaint.h"
#include "stockform.h"
#include "trova_primi.h"

#include <windows.h>

#include <cstddef>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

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

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int show)
{
    wchar_t *rest = arguments;
    std::vector<long> pressCounts{std::wcstol(rest, &rest, 10)};
    while (*rest == L',')
        pressCounts.push_back(std::wcstol(rest + 1, &rest, 10));
    std::vector<std::unique_ptr<StockForm>> forms;
    std::vector<HWND> windows;
    for (const long presses : pressCounts) {
        const StockForm &form = *forms.emplace_back(std::make_unique<StockForm>(
            instance, windowProc, L"Lista comune", LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP));
        if (!form.handle())
            return 1;
        HWND list = form.list();
        // Room for the lines given before the show, and for the presses timed after.
        SendMessageW(list, LB_INITSTORAGE, WPARAM(presses + 1000) * linesPerPress,
                     LPARAM(presses + 1000) * linesPerPress * 16);
        for (long done = 0; done < presses; ++done)
            press(list);
        windows.push_back(form.handle());
    }
    for (HWND window : windows)
        ShowWindow(window, show);
    return runReportingFirstPaint(windows);
}
