#include "listbox.h"

#include "listaccessible.h"
#include "text.h"
#include "typeahead.h"

#include <commctrl.h>

ListBox::~ListBox()
{
    destroying = true;
    if (window)
        DestroyWindow(window);
    // Only now that the message loop has ended: until then it still hands out
    // the calls that readers had queued, and they must meet a live object.
    if (accessible)
        accessible->disconnect();
}

void ListBox::attach(HWND listBox)
{
    window = listBox;
    SetWindowSubclass(window, subclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

void ListBox::showAppendedLines()
{
    const auto shown = std::size_t(SendMessageW(window, LB_GETCOUNT, 0, 0));
    // The list box keeps its selection and its top line when the count grows.
    SendMessageW(window, LB_SETCOUNT, lines.size(), 0);
    // Screen readers hear of each new line as a stock list box tells them of
    // each line it is given: a press costs as many events as it adds lines,
    // whatever the list's length. Lines stored before the window shows are
    // there when a reader first meets it.
    if (IsWindowVisible(window))
        for (std::size_t row = shown; row < lines.size(); ++row)
            NotifyWinEvent(EVENT_OBJECT_CREATE, window, OBJID_CLIENT, LONG(row) + 1);
}

// The rows are the store's lines: the list box takes no other count and no
// items, from whoever sends them (other programs can), so it always shows every
// stored line and no more, to the eye and to a screen reader, which counts them here.
bool ListBox::refusesRows(UINT message, WPARAM wParam) const
{
    switch (message) {
    case LB_SETCOUNT:
        return wParam != lines.size();
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_DELETESTRING:
    case LB_RESETCONTENT:
    case LB_DIR:
    case LB_ADDFILE:
        return true;
    default:
        return false;
    }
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
    if ((message == WM_DESTROY || message == WM_NCDESTROY) && !list->destroying)
        return 0;
    if (message == WM_NCDESTROY) {
        list->onDestroy();
        return DefSubclassProc(window, message, wParam, lParam);
    }
    return list->onMessage(message, wParam, lParam);
}

LRESULT ListBox::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (refusesRows(message, wParam))
        return LB_ERR;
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
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
    case WM_SETFOCUS:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_TIMER:
    case LB_SETCURSEL:
    case LB_SETCARETINDEX:
        announceMoves(message == WM_SETFOCUS);
        break;
    default:
        break;
    }
    return result;
}

// A stock list box tells screen readers (through WinEvents) which line is
// selected and which has the focus whenever that changes, and this one moves
// them in the same ways; Wine's owner-data list box tells nothing.
void ListBox::announceMoves(bool focusArrived)
{
    const LRESULT selected = SendMessageW(window, LB_GETCURSEL, 0, 0);
    const LRESULT caret = SendMessageW(window, LB_GETCARETINDEX, 0, 0);
    if (selected != announcedSelection && selected >= 0)
        NotifyWinEvent(EVENT_OBJECT_SELECTION, window, OBJID_CLIENT, LONG(selected) + 1);
    if ((focusArrived || caret != announcedCaret) && GetFocus() == window && caret >= 0
        && std::size_t(caret) < lines.size())
        NotifyWinEvent(EVENT_OBJECT_FOCUS, window, OBJID_CLIENT, LONG(caret) + 1);
    announcedSelection = selected;
    announcedCaret = caret;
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

// Typing a character selects the next line that begins with it, in either case,
// after the selected one and round to the top, as a list box with strings does.
bool ListBox::onChar(wchar_t typed)
{
    if (typed < L' ')
        return false;
    // Half of a character beyond 16 bits comes alone: it begins no line.
    if (IS_HIGH_SURROGATE(typed) || IS_LOW_SURROGATE(typed))
        return true;
    wchar_t cases[] = {typed, typed};
    CharLowerBuffW(&cases[0], 1);
    CharUpperBuffW(&cases[1], 1);
    char bytes[2][4];
    std::string_view forms[2];
    for (int form = 0; form < 2; ++form) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, &cases[form], 1, bytes[form], 4, nullptr, nullptr);
        forms[form] = {bytes[form], std::size_t(length)};
    }
    const int row = nextRowStartingWith(lines, int(SendMessageW(window, LB_GETCURSEL, 0, 0)), forms);
    if (row >= 0)
        SendMessageW(window, LB_SETCURSEL, WPARAM(row), 0);
    return true;
}

LRESULT ListBox::onGetObject(WPARAM wParam, LPARAM lParam)
{
    if (static_cast<LONG>(lParam) != OBJID_CLIENT)
        return 0;
    if (!accessible)
        accessible = ListAccessible::create(window, labelWindow, lines);
    return accessible ? accessible->result(wParam) : 0;
}

void ListBox::onDestroy()
{
    RemoveWindowSubclass(window, subclassProc, 0);
    window = nullptr;
    // A screen reader may still hold the list's object: it answers no more.
    if (accessible)
        accessible->forget();
}
