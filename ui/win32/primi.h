#pragma once

#include "listbox.h"

#include <windows.h>

#include <string>
#include <vector>

// The main window: a button that runs the prime search into the list beside it.
// Its layout comes from the form resource TFORM1: each object there is a control
// of its own, and the button, the list and the label are those of their ids.
class TForm1 {
public:
    TForm1() = default;
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;
    ~TForm1();

    // Creates the window and its controls, hidden; false if that fails.
    bool create(HINSTANCE instance);
    HWND handle() const { return window; }

    HWND Cerca_primi = nullptr;
    ListBox Lista_primi;
    HWND Label1 = nullptr;

    void Cerca_primiClick();

    // One object of the form resource TFORM1.
    struct FormObject {
        WORD kind, id;
        int left, top, width, height;
        WORD fontHeight, itemHeight;
        std::wstring caption;
    };

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    SIZE clientAt(int dpi) const;
    SIZE frameAt(int dpi) const;
    void layOut(int dpi);
    void onDpiChanged(int newDpi, const RECT &suggested);
    void setIcons(int dpi);
    void destroy();
    void onActivate(WPARAM wParam);
    HWND createControl(const FormObject &object, int dpi);
    void onCommand(WPARAM wParam);
    void onDrawItem(const DRAWITEMSTRUCT &item) const;
    void onGetMinMaxInfo(MINMAXINFO &limits) const;
    bool onSysCommand(WPARAM wParam) const;
    LRESULT defaultButton() const;

    HWND window = nullptr;
    bool destroying = false;
    SIZE frameSize{};
    HWND lastFocus = nullptr;
    std::vector<FormObject> form;
    // The control of each object of the form, in its order; the window has none.
    std::vector<HWND> controls;
    std::vector<HFONT> fonts;
    HICON smallIcon = nullptr, bigIcon = nullptr;
};

extern TForm1 *Form1;

// Runs the message loop, with dialog keys (Tab, Space, Enter) for the window,
// until the window is closed; returns the program's exit code.
int runMessageLoop(HWND window);
