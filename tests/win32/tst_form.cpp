// Tests what the Windows front-end itself adds to the core, on the program's test
// builds: the list's type-ahead folds the typed character both ways.
// usage: tst_form WORDS_PRIMI.EXE [DOCTEST OPTIONS]
// Run at 96 dpi, under Wine on the display that tools/test-win32 provides.
#include "cases.h"
#include "outside.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring wordsPrimi;

std::wstring quoted(const std::wstring &path) { return L"\"" + path + L"\""; }

// The program with these lines in its list, and no others.
std::wstring holding(const std::vector<std::wstring> &lines)
{
    std::wstring command = quoted(wordsPrimi);
    for (const std::wstring &line : lines)
        command += L" " + line;
    return command;
}

// Posted messages are handled in order: once a change of the list's locale
// posted after them has been made, they have been handled. The list draws its
// lines itself; the locale, which a list box sorts its strings by, changes nothing.
bool waitForPosted(HWND list)
{
    const auto locale = [list] { return LCID(SendMessageW(list, LB_GETLOCALE, 0, 0)); };
    const LCID marker = locale() == 0x0409 ? 0x0410 : 0x0409;
    PostMessageW(list, LB_SETLOCALE, marker, 0);
    return waitFor([&] { return locale() == marker; }, 5000);
}

} // namespace

// The core's rule takes the typed character in both its cases, and the list
// gives them: each row has lines whose first character is in the other case
// than the one typed, in one byte and in two (UTF-8), a line in the typed case
// after one in the other, and a key that begins no line. The characters are
// typed as the keyboard gives them to the list with the focus.
TEST_CASE("typing a character finds a line in either case")
{
    struct Case {
        const char *name;
        std::vector<std::wstring> lines;
        wchar_t typed;
        int row;
    };
    const Case cases[] = {
        {"lower-case key, upper-case line", {L"beta", L"Alfa"}, L'a', 1},
        {"upper-case key, lower-case line", {L"beta", L"alfa"}, L'A', 1},
        {"two-byte lower-case key, upper-case line", {L"alfa", L"\u00c8co"}, L'\u00e8', 1},
        {"two-byte upper-case key, lower-case line", {L"alfa", L"\u00e8co"}, L'\u00c8', 1},
        {"upper-case key, the lower-case line first", {L"alfa", L"beta", L"Beta"}, L'B', 1},
        {"a key that begins no line", {L"alfa", L"beta"}, L'z', -1},
    };
    for (const Case &step : cases) {
        INFO(std::string(step.name));
        Program program(holding(step.lines));
        if (!CHECK(program.running()))
            continue;
        HWND list = program.list();
        program.key(VK_TAB);
        CHECK(waitFor([&] { return program.focus() == list; }));
        PostMessageW(list, WM_CHAR, step.typed, 1);
        CHECK(waitForPosted(list));
        CHECK_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LRESULT(step.row));
        CHECK_EQ(program.close(), DWORD(0));
    }
}

int wmain(int argc, wchar_t *argv[])
{
    if (argc < 2) {
        std::printf("usage: tst_form WORDS_PRIMI.EXE [DOCTEST OPTIONS]\n");
        return 2;
    }
    // Coordinates as the program has them.
    SetProcessDPIAware();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wordsPrimi = argv[1];
    const int result = runCases(argc, argv, 2);
    CoUninitialize();
    return result;
}
