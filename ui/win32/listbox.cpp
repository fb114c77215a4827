#include "listbox.h"

#include "listaccessible.h"

#include <commctrl.h>
#include <oleacc.h>

#include <cwctype>

int widen(std::string_view line, wchar_t *wide, int capacity)
{
    // A UTF-8 character never takes fewer bytes than UTF-16 units.
    const int bytes = line.size() < std::size_t(capacity) ? int(line.size()) : capacity;
    return MultiByteToWideChar(CP_UTF8, 0, line.data(), bytes, wide, capacity);
}

ListBox::~ListBox()
{
    if (window)
        DestroyWindow(window);
}

void ListBox::attach(HWND listBox)
{
    window = listBox;
    SetWindowSubclass(window, subclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

void ListBox::showAppendedLines()
{
    // The list box keeps its selection and its top line when the count grows.
    SendMessageW(window, LB_SETCOUNT, lines.size(), 0);
}

void ListBox::draw(const DRAWITEMSTRUCT &item) const
{
    if (item.itemAction == ODA_FOCUS || item.itemID == UINT(-1)) {
        if (item.itemState & ODS_FOCUS || item.itemAction == ODA_FOCUS)
            DrawFocusRect(item.hDC, &item.rcItem);
        return;
    }
    const bool selected = item.itemState & ODS_SELECTED;
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    SetBkColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    HGDIOBJ previous = SelectObject(item.hDC, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    wchar_t text[256];
    const int length = item.itemID < lines.size() ? widen(lines[item.itemID], text, 256) : 0;
    ExtTextOutW(item.hDC, item.rcItem.left + 2, item.rcItem.top, ETO_OPAQUE | ETO_CLIPPED, &item.rcItem, text,
                UINT(length), nullptr);
    SelectObject(item.hDC, previous);
    if (item.itemState & ODS_FOCUS)
        DrawFocusRect(item.hDC, &item.rcItem);
}

LRESULT CALLBACK ListBox::subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR self)
{
    auto *list = reinterpret_cast<ListBox *>(self);
    if (message == WM_NCDESTROY) {
        list->onDestroy();
        return DefSubclassProc(window, message, wParam, lParam);
    }
    return list->onMessage(message, wParam, lParam);
}

LRESULT ListBox::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_VSCROLL:
        if (onThumb(wParam))
            return 0;
        break;
    case WM_CHAR:
        if (onChar(wchar_t(wParam)))
            return 0;
        break;
    case WM_GETOBJECT:
        if (LRESULT object = onGetObject(wParam, lParam))
            return object;
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// Scroll messages carry the thumb's position in 16 bits; the scroll bar keeps
// all 32, so that the thumb lands on the line under it in a list of any length.
bool ListBox::onThumb(WPARAM wParam)
{
    if (LOWORD(wParam) != SB_THUMBTRACK && LOWORD(wParam) != SB_THUMBPOSITION)
        return false;
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_TRACKPOS;
    if (!GetScrollInfo(window, SB_VERT, &bar))
        return false;
    SendMessageW(window, LB_SETTOPINDEX, WPARAM(bar.nTrackPos), 0);
    return true;
}

// Typing a character selects the next line that begins with it, after the
// selected one and round to the top, as a list box with strings does.
bool ListBox::onChar(wchar_t typed)
{
    if (typed < L' ')
        return false;
    const auto folded = [](wchar_t c) { return std::towupper(c); };
    const std::size_t count = std::size_t(SendMessageW(window, LB_GETCOUNT, 0, 0));
    const LRESULT selected = SendMessageW(window, LB_GETCURSEL, 0, 0);
    const std::size_t after = selected == LB_ERR ? count - 1 : std::size_t(selected);
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t row = (after + step) % count;
        const std::string_view text = lines[row];
        if (!text.empty() && static_cast<unsigned char>(text.front()) < 0x80
            && folded(wchar_t(text.front())) == folded(typed)) {
            SendMessageW(window, LB_SETCURSEL, row, 0);
            break;
        }
    }
    return true;
}

LRESULT ListBox::onGetObject(WPARAM wParam, LPARAM lParam)
{
    if (static_cast<LONG>(lParam) != OBJID_CLIENT)
        return 0;
    if (!accessible)
        accessible = ListAccessible::create(*this);
    return accessible ? LresultFromObject(IID_IAccessible, wParam, accessible) : 0;
}

void ListBox::onDestroy()
{
    RemoveWindowSubclass(window, subclassProc, 0);
    window = nullptr;
    // A screen reader may still hold the list's object: it answers no more.
    if (accessible) {
        accessible->disconnect();
        accessible = nullptr;
    }
}
