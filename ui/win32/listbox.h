#pragma once

#include "linestore.h"

#include <windows.h>

#include <cstddef>
#include <string_view>

class ListAccessible;

// A list box over a compact line store. The Windows list box holds no strings
// (it is owner-data: LBS_NODATA); it only knows how many rows there are and
// asks its owner to draw each visible row, which is drawn from the store. Lines
// go into the store one by one, and the list box learns the new count in one
// step, so that a burst of lines costs one repaint whatever the count.
// What a list box does from its strings, this one does from the store: typing
// a character selects the next line that begins with it, and screen readers
// read the lines through the list's own accessible object, and hear where the
// selection and the focus go.
class ListBox : public LineList {
public:
    static constexpr DWORD style = LBS_NODATA | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP;

    ListBox() = default;
    ListBox(const ListBox &) = delete;
    ListBox &operator=(const ListBox &) = delete;
    ~ListBox();

    // Takes over a list box window created with `style`.
    void attach(HWND listBox);
    HWND handle() const { return window; }
    // The label that names the list for a screen reader.
    void setLabel(HWND label) { labelWindow = label; }

    void append(std::string_view line) override { lines.append(line); }
    // Shows the lines appended since the last call.
    void showAppendedLines();

    // The lines themselves, for a test that makes the store refuse lines early.
    LineStore &storeForTests() { return lines; }

    // Lets the list's window be destroyed, by its owner or with it; until then a
    // destruction message, which only another program would send, means nothing.
    void allowDestruction() { destroying = true; }

    // Answers the owner's WM_DRAWITEM for this list.
    void draw(const DRAWITEMSTRUCT &item) const;

private:
    static LRESULT CALLBACK subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR self);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool refusesRows(UINT message, WPARAM wParam) const;
    bool onThumb(WPARAM wParam);
    bool onChar(wchar_t typed);
    void announceMoves(bool focusArrived);
    LRESULT onGetObject(WPARAM wParam, LPARAM lParam);
    void onDestroy();

    HWND window = nullptr;
    HWND labelWindow = nullptr;
    bool destroying = false;
    LineStore lines;
    LRESULT announcedSelection = LB_ERR, announcedCaret = LB_ERR;
    ListAccessible *accessible = nullptr;
};
