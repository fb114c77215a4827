// The floor for the start-up benchmark that counts: a Win32 program built as the
// program is, with its resources, that shows a window of the program's size
// with the same three stock controls (button, owner-data list box, label) in
// the form's fonts, created as the program creates them, up to its first frame.
#include "firstpaint.h"
#include "listbox.h"
#include "stockform.h"

namespace {

// The driver's WM_CLOSE reaches DefWindowProcW, which destroys the window; the quit message posted
// then ends the loop in runReportingFirstPaint with code 0.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    const StockForm form(instance, windowProc, L"Controlli", ListBox::style);
    if (!form.handle())
        return 1;
    ShowWindow(form.handle(), show);
    return runReportingFirstPaint(form.handle());
}
