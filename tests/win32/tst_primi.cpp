// Tests primi.exe from the outside, as Windows lets another program see it: its
// file and resources, its window and controls, presses and what the list shows,
// the refusal of a line, and its exit code.
// usage: tst_primi PRIMI.EXE REFUSING_PRIMI.EXE DPI
// DPI is the screen density to run at; it is set for the user while the tests run.
#include "known_primes.h"
#include "resource.h"

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int failures = 0;

#define CHECK(condition) check((condition), #condition, __LINE__)
#define CHECK_EQUAL(actual, expected) checkEqual((actual), (expected), #actual, __LINE__)

bool check(bool passed, const char *what, int line)
{
    if (!passed) {
        ++failures;
        std::printf("FAIL line %d: %s\n", line, what);
    }
    return passed;
}

template <typename A, typename B>
bool checkEqual(const A &actual, const B &expected, const char *what, int line)
{
    if (actual == expected)
        return true;
    ++failures;
    std::printf("FAIL line %d: %s is %ld, expected %ld\n", line, what, long(actual), long(expected));
    return false;
}

bool checkRect(const RECT &actual, const RECT &expected, const char *what)
{
    if (EqualRect(&actual, &expected))
        return true;
    ++failures;
    std::printf("FAIL %s at (%ld, %ld, %ld x %ld), expected (%ld, %ld, %ld x %ld)\n", what, actual.left, actual.top,
                actual.right - actual.left, actual.bottom - actual.top, expected.left, expected.top,
                expected.right - expected.left, expected.bottom - expected.top);
    return false;
}

template <typename Condition>
bool waitFor(Condition condition, DWORD milliseconds = 10000)
{
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!condition()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(20);
    }
    return true;
}

int dpi = 96;
int scaled(int pixels) { return MulDiv(pixels, dpi, 96); }
RECT designed(int left, int top, int width, int height)
{
    return {scaled(left), scaled(top), scaled(left) + scaled(width), scaled(top) + scaled(height)};
}

void setScreenDensity(DWORD density)
{
    HKEY desktop;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_SET_VALUE, &desktop) == ERROR_SUCCESS) {
        RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&density), sizeof density);
        RegCloseKey(desktop);
    }
}

// A running copy of the program under test, closed and waited for at the end.
class Program {
public:
    explicit Program(std::wstring commandLine)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return;
        WaitForInputIdle(process.hProcess, 10000);
        waitFor([this] {
            window = FindWindowW(L"TForm1", L"Trova numeri primi");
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
    HWND control(int id) const { return GetDlgItem(window, id); }

    HWND focus() const
    {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(process.dwThreadId, &info) ? info.hwndFocus : nullptr;
    }

    void press() const { PostMessageW(control(IDC_CERCA_PRIMI), BM_CLICK, 0, 0); }

    // A key pressed once on the control that has the focus.
    void key(UINT virtualKey) const
    {
        const LPARAM scanCode = LPARAM(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
        PostMessageW(focus(), WM_KEYDOWN, virtualKey, scanCode | 1);
    }
    int lineCount() const { return int(SendMessageW(control(IDC_LISTA_PRIMI), LB_GETCOUNT, 0, 0)); }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> lines;
        for (int row = 0; row < lineCount(); ++row) {
            wchar_t text[64] = {};
            SendMessageW(control(IDC_LISTA_PRIMI), LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
            lines.emplace_back(text, text + std::wcslen(text));
        }
        return lines;
    }

    // Closes the window as its close button does and returns the exit code.
    DWORD close() const
    {
        PostMessageW(window, WM_CLOSE, 0, 0);
        DWORD code = 99;
        if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &code);
        return code;
    }

    HWND window = nullptr;

private:
    PROCESS_INFORMATION process{};
};

std::vector<std::string> primesTimes(int runs, int firstRunLines = 168)
{
    std::vector<std::string> lines;
    for (int run = 0; run < runs; ++run)
        for (int i = 0; i < (run == 0 ? firstRunLines : 168); ++i)
            lines.emplace_back(knownPrimes[i]);
    return lines;
}

std::wstring className(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

RECT placeInParent(HWND control)
{
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

void testFileAndResources(const std::wstring &path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!CHECK(image.size() > sizeof(IMAGE_DOS_HEADER)))
        return;
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image.data());
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(image.data() + dos->e_lfanew);
    CHECK_EQUAL(nt->Signature, DWORD(IMAGE_NT_SIGNATURE));
    CHECK_EQUAL(nt->FileHeader.Machine, WORD(IMAGE_FILE_MACHINE_I386));
    CHECK_EQUAL(nt->OptionalHeader.Magic, WORD(IMAGE_NT_OPTIONAL_HDR32_MAGIC));
    CHECK_EQUAL(nt->OptionalHeader.Subsystem, WORD(IMAGE_SUBSYSTEM_WINDOWS_GUI));

    // Every DLL it imports is one of Windows' own.
    const auto *sections = IMAGE_FIRST_SECTION(nt);
    const auto offsetOf = [&](DWORD rva) -> const char * {
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const auto &section = sections[i];
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.Misc.VirtualSize)
                return image.data() + section.PointerToRawData + (rva - section.VirtualAddress);
        }
        return nullptr;
    };
    const DWORD imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (auto *entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(offsetOf(imports)); entry && entry->Name;
         ++entry) {
        std::string dll = offsetOf(entry->Name);
        for (char &c : dll)
            c = char(toupper(c));
        const bool windows = dll == "KERNEL32.DLL" || dll == "USER32.DLL" || dll == "GDI32.DLL"
                             || dll == "COMCTL32.DLL" || dll == "MSVCRT.DLL" || dll == "SHELL32.DLL";
        if (!windows)
            std::printf("imports %s\n", dll.c_str());
        CHECK(windows);
    }

    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    CHECK(FindResourceW(module, L"TFORM1", MAKEINTRESOURCEW(10)));     // RT_RCDATA
    CHECK(FindResourceW(module, L"MAINICON", MAKEINTRESOURCEW(14)));   // RT_GROUP_ICON
    CHECK(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))); // RT_MANIFEST
    FreeLibrary(module);
}

void testWindowAndControls(const Program &program)
{
    const LONG style = GetWindowLongW(program.window, GWL_STYLE);
    CHECK(!(style & WS_THICKFRAME));
    CHECK(!(style & WS_MAXIMIZEBOX));
    CHECK((style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)) == (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));

    RECT client;
    GetClientRect(program.window, &client);
    checkRect(client, designed(0, 0, 336, 289), "client area");
    RECT frame;
    GetWindowRect(program.window, &frame);
    CHECK_EQUAL(frame.left, 215);
    CHECK_EQUAL(frame.top, 145);

    HWND button = program.control(IDC_CERCA_PRIMI), list = program.control(IDC_LISTA_PRIMI),
         label = program.control(IDC_LABEL1);
    CHECK(className(button) == L"Button");
    CHECK(className(list) == L"ListBox");
    CHECK(className(label) == L"Static");
    checkRect(placeInParent(button), designed(32, 32, 113, 33), "button");
    checkRect(placeInParent(list), designed(176, 32, 129, 225), "list");

    // The label is as large as its caption in the font the program asks for.
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontW(-scaled(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE text{};
    GetTextExtentPoint32W(dc, L"Numeri primi:", 13, &text);
    SelectObject(dc, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    const RECT labelPlace = placeInParent(label);
    checkRect(labelPlace, RECT{scaled(176), scaled(16), scaled(176) + text.cx, scaled(16) + text.cy}, "label");

    const LONG listStyle = GetWindowLongW(list, GWL_STYLE);
    CHECK(!(listStyle & (LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL)));
    CHECK_EQUAL(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), LRESULT(scaled(16)));
    CHECK_EQUAL(program.lineCount(), 0);

    CHECK(GetNextDlgTabItem(program.window, button, FALSE) == list);
    CHECK(GetNextDlgTabItem(program.window, list, FALSE) == button);
    CHECK(!(GetWindowLongW(label, GWL_STYLE) & WS_TABSTOP));
    CHECK(program.focus() == button);
    // Tab moves the focus as in a dialog.
    program.key(VK_TAB);
    CHECK(waitFor([&] { return program.focus() == list; }));
}

void testPresses(const std::wstring &primi)
{
    Program program(primi);
    if (!CHECK(program.running()))
        return;
    testWindowAndControls(program);
    // The manifest brings in version 6 of the common controls, from the side-by-side store.
    const std::wstring commonControls = program.modulePath(L"\\comctl32.dll");
    if (!CHECK(commonControls.find(L"common-controls_6595b64144ccf1df_6.") != std::wstring::npos))
        std::printf("comctl32 loaded from %ls\n", commonControls.c_str());

    program.press();
    CHECK(waitFor([&] { return program.lineCount() >= 168; }));
    CHECK(program.lines() == primesTimes(1));
    // The list box shows its scroll bar once the lines no longer fit.
    CHECK(GetWindowLongW(program.control(IDC_LISTA_PRIMI), GWL_STYLE) & WS_VSCROLL);
    program.press();
    CHECK(waitFor([&] { return program.lineCount() >= 336; }));
    CHECK(program.lines() == primesTimes(2));
    // A click leaves the focus on the button, where Enter presses it again.
    CHECK(program.focus() == program.control(IDC_CERCA_PRIMI));
    program.key(VK_RETURN);
    CHECK(waitFor([&] { return program.lineCount() >= 504; }));
    CHECK(program.lines() == primesTimes(3));
    CHECK_EQUAL(program.close(), DWORD(0));
}

HWND messageBoxOf(const Program &program)
{
    HWND box = FindWindowW(L"#32770", L"primi");
    return box && GetWindow(box, GW_OWNER) == program.window ? box : nullptr;
}

std::wstring messageOf(HWND box)
{
    std::wstring message;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[256] = {};
        if (className(child) == L"Static" && GetWindowTextW(child, text, 256) > 0)
            message = text;
    }
    return message;
}

void testRefusal(const std::wstring &refusingPrimi, int refuseAt, int result)
{
    std::printf("refusing line %d with %d\n", refuseAt, result);
    Program program(refusingPrimi + L" " + std::to_wstring(refuseAt) + L" " + std::to_wstring(result));
    if (!CHECK(program.running()))
        return;
    program.press();
    HWND box = nullptr;
    CHECK(waitFor([&] { return (box = messageBoxOf(program)) != nullptr && !messageOf(box).empty(); }));
    if (!CHECK(messageOf(box) == L"Unable to insert a line"))
        std::printf("the message box says \"%ls\"\n", messageOf(box).c_str());
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    CHECK(waitFor([&] { return !IsWindow(box); }));
    CHECK(program.running());
    CHECK(program.lines() == primesTimes(1, refuseAt - 1));
    CHECK_EQUAL(program.close(), DWORD(0));
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc != 4) {
        std::printf("usage: tst_primi PRIMI.EXE REFUSING_PRIMI.EXE DPI\n");
        return 2;
    }
    dpi = std::wcstol(argv[3], nullptr, 10);
    setScreenDensity(dpi);

    testFileAndResources(argv[1]);
    testPresses(argv[1]);
    // The first, a middle and the last line, refused as a list that cannot grow
    // and as one that cannot store the text.
    for (int refuseAt : {1, 84, 168})
        for (int result : {LB_ERR, LB_ERRSPACE})
            testRefusal(argv[2], refuseAt, result);

    setScreenDensity(96);
    std::printf("%s at %d dpi: %d failure(s)\n", failures ? "FAIL" : "PASS", dpi, failures);
    return failures ? 1 : 0;
}
