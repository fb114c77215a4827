#pragma once

// The program under test seen from outside, as Windows lets another program see
// it: its window and controls, presses and keys, the list as a screen reader
// reads it (Microsoft Active Accessibility), and its message boxes.
// A test program using these calls CoInitializeEx once before it starts one.

#include "resource.h"

#include <windows.h>

#include <oleacc.h>
#include <psapi.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

// Waits for a final state; false if it has not come within the time. The
// thread's messages are handled meanwhile, which is when the WinEvents it hooks
// come in.
template <typename Condition>
bool waitFor(Condition condition, DWORD milliseconds = 20000)
{
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!condition()) {
        if (GetTickCount64() > deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    return true;
}

// Runs a program and returns its exit code once it has ended.
inline int runToEnd(std::wstring commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD code = 99;
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    return int(code);
}

// A bitmap of 32 bits a pixel, from the top left, to draw on or copy into.
class Canvas {
public:
    Canvas(int width, int height) : width(width), height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous = SelectObject(memory, bitmap);
    }

    ~Canvas()
    {
        SelectObject(memory, previous);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }

    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    HDC dc() const { return memory; }

    // One 0x00RRGGBB value a pixel: without the byte that some screens fill and
    // others leave clear.
    std::vector<DWORD> pixels() const
    {
        GdiFlush();
        std::vector<DWORD> pixels(std::size_t(width) * std::size_t(height));
        if (bits)
            std::transform(static_cast<const DWORD *>(bits), static_cast<const DWORD *>(bits) + pixels.size(),
                           pixels.begin(), [](DWORD pixel) { return pixel & 0xFFFFFF; });
        return pixels;
    }

private:
    int width, height;
    HDC memory = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
};

// A window's pixels as the screen shows them: its client area, from the top
// left, one 0x00RRGGBB value a pixel.
inline std::vector<DWORD> pixelsOf(HWND window, const RECT &area)
{
    RECT onScreen = area;
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&onScreen), 2);
    const int width = onScreen.right - onScreen.left, height = onScreen.bottom - onScreen.top;
    const Canvas canvas(width, height);
    HDC screen = GetDC(nullptr);
    BitBlt(canvas.dc(), 0, 0, width, height, screen, onScreen.left, onScreen.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return canvas.pixels();
}

inline std::vector<DWORD> clientPixels(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    return pixelsOf(window, client);
}

inline RECT placeInParent(HWND control)
{
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

inline RECT clientRect(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    return client;
}

inline std::wstring className(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

inline std::string narrow(const wchar_t *text, int length)
{
    std::string narrowed(std::size_t(length) * 3, '\0');
    narrowed.resize(std::size_t(
        WideCharToMultiByte(CP_UTF8, 0, text, length, narrowed.data(), int(narrowed.size()), nullptr, nullptr)));
    return narrowed;
}

// The list as a screen reader sees it: the accessible object of its client area,
// whose children 1..N are the lines.
class AccessibleList {
public:
    explicit AccessibleList(HWND list)
    {
        AccessibleObjectFromWindow(list, DWORD(OBJID_CLIENT), IID_IAccessible, reinterpret_cast<void **>(&object));
    }
    AccessibleList(const AccessibleList &) = delete;
    AccessibleList &operator=(const AccessibleList &) = delete;
    ~AccessibleList()
    {
        if (object)
            object->Release();
    }

    bool valid() const { return object != nullptr; }

    long childCount() const
    {
        long count = -1;
        if (object)
            object->get_accChildCount(&count);
        return count;
    }

    std::string name(long child) const
    {
        BSTR text = nullptr;
        if (!object || FAILED(object->get_accName(id(child), &text)) || !text)
            return "(no name)";
        std::string name = narrow(text, int(SysStringLen(text)));
        SysFreeString(text);
        return name;
    }

    long role(long child) const { return number(&IAccessible::get_accRole, child); }
    long state(long child) const { return number(&IAccessible::get_accState, child); }

    // The child id of the selected line, and of the focused one; 0 for the list
    // itself, -1 for none.
    long selection() const { return answer(&IAccessible::get_accSelection); }
    long focus() const { return answer(&IAccessible::get_accFocus); }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> lines;
        const long count = childCount();
        for (long child = 1; child <= count; ++child)
            lines.push_back(name(child));
        return lines;
    }

    IAccessible *get() const { return object; }

    static VARIANT id(long child)
    {
        VARIANT variant;
        VariantInit(&variant);
        variant.vt = VT_I4;
        variant.lVal = child;
        return variant;
    }

private:
    long number(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT *), long child) const
    {
        VARIANT value;
        VariantInit(&value);
        if (!object || FAILED((object->*get)(id(child), &value)) || value.vt != VT_I4)
            return -1;
        return value.lVal;
    }

    long answer(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT *)) const
    {
        VARIANT value;
        VariantInit(&value);
        if (!object || FAILED((object->*get)(&value)) || value.vt != VT_I4) {
            VariantClear(&value);
            return -1;
        }
        return value.lVal;
    }

    IAccessible *object = nullptr;
};

// What a screen reader hears of a process's focus and selection: the
// WinEvents it raises, hooked out of context as a reader hooks them, in the
// order they came.
class WinEvents {
public:
    struct Heard {
        DWORD event;
        HWND window;
        LONG object, child;
        bool operator==(const Heard &) const = default;
    };

    explicit WinEvents(HANDLE process, DWORD first = EVENT_OBJECT_FOCUS, DWORD last = EVENT_OBJECT_SELECTION)
    {
        listener = this;
        hook = SetWinEventHook(first, last, nullptr, record, GetProcessId(process), 0, WINEVENT_OUTOFCONTEXT);
    }
    WinEvents(const WinEvents &) = delete;
    WinEvents &operator=(const WinEvents &) = delete;
    ~WinEvents()
    {
        if (hook)
            UnhookWinEvent(hook);
        listener = nullptr;
    }

    bool valid() const { return hook != nullptr; }
    void clear() { heard.clear(); }
    bool has(const Heard &event) const
    {
        for (const Heard &one : heard)
            if (one == event)
                return true;
        return false;
    }

    // How many events of a kind came, up to the first of another.
    std::size_t countBefore(DWORD event, const Heard &last) const
    {
        std::size_t count = 0;
        for (const Heard &one : heard) {
            if (one == last)
                break;
            count += one.event == event;
        }
        return count;
    }

    std::vector<Heard> heard;

private:
    static void CALLBACK record(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
    {
        if (listener)
            listener->heard.push_back({event, window, object, child});
    }

    static inline WinEvents *listener = nullptr;
    HWINEVENTHOOK hook = nullptr;
};

// A running copy of the program under test, ended at the end if it still runs.
class Program {
public:
    explicit Program(std::wstring commandLine)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return;
        WaitForInputIdle(process.hProcess, 20000);
        // Its own window, where other copies of the program may run beside it.
        waitFor([this] {
            window = FindWindowExW(nullptr, nullptr, L"TForm1", L"Trova numeri primi");
            DWORD owner = 0;
            while (window && (GetWindowThreadProcessId(window, &owner), owner != process.dwProcessId))
                window = FindWindowExW(nullptr, window, L"TForm1", L"Trova numeri primi");
            return window != nullptr;
        });
        waitFor([this] { return focus() != nullptr; });
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    ~Program()
    {
        if (process.hProcess) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(process.hProcess, 99);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }

    // Where the program loaded a module from, by the module's file name.
    std::wstring modulePath(const wchar_t *name) const
    {
        HMODULE modules[512];
        DWORD needed = 0;
        if (!EnumProcessModules(process.hProcess, modules, sizeof modules, &needed))
            return {};
        for (DWORD i = 0; i < needed / sizeof(HMODULE); ++i) {
            wchar_t path[MAX_PATH] = {};
            GetModuleFileNameExW(process.hProcess, modules[i], path, MAX_PATH);
            std::wstring lower = path;
            for (wchar_t &c : lower)
                c = wchar_t(towlower(c));
            if (lower.ends_with(name))
                return lower;
        }
        return {};
    }

    bool running() const { return window && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }
    HANDLE handle() const { return process.hProcess; }
    DWORD thread() const { return process.dwThreadId; }
    HWND control(int id) const { return GetDlgItem(window, id); }
    HWND list() const { return control(IDC_LISTA_PRIMI); }

    HWND focus() const
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(process.dwThreadId, &info) ? info.hwndFocus : nullptr;
    }

    HWND capture() const
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(process.dwThreadId, &info) ? info.hwndCapture : nullptr;
    }

    // Presses the button as a click does (posted: a message box may open).
    void press() const { PostMessageW(control(IDC_CERCA_PRIMI), BM_CLICK, 0, 0); }

    // A key pressed once on the control that has the focus.
    void key(UINT virtualKey) const
    {
        const LPARAM scanCode = LPARAM(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
        PostMessageW(focus(), WM_KEYDOWN, virtualKey, scanCode | 1);
        PostMessageW(focus(), WM_KEYUP, virtualKey, scanCode | 1 | (3L << 30));
    }

    // The number of rows the list box shows.
    int lineCount() const { return int(SendMessageW(list(), LB_GETCOUNT, 0, 0)); }

    // The lines as a screen reader reads them.
    std::vector<std::string> lines() const { return AccessibleList(list()).lines(); }

    // Closes the window as its close button does and returns the exit code.
    DWORD close() const
    {
        PostMessageW(window, WM_CLOSE, 0, 0);
        DWORD code = 99;
        if (WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &code);
        return code;
    }

    HWND window = nullptr;

private:
    PROCESS_INFORMATION process{};
};

// The program's message box once it shows, with its text in place; null if none
// has come within the time.
inline HWND waitForMessageBox(const Program &program)
{
    HWND box = nullptr;
    waitFor([&] {
        box = FindWindowW(L"#32770", L"primi");
        return box && GetWindow(box, GW_OWNER) == program.window && IsWindowVisible(box);
    });
    return box && IsWindowVisible(box) ? box : nullptr;
}

inline std::wstring messageOf(HWND box)
{
    std::wstring message;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[256] = {};
        if (className(child) == L"Static" && GetWindowTextW(child, text, 256) > 0)
            message = text;
    }
    return message;
}
