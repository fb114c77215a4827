// Tests what the Windows front-end itself adds to the core, on the program's test
// builds: the list's type-ahead folds the typed character both ways, a scrolled
// list paints its own lines, and each object of the form resource is a control
// of its own, the form's button, list and label those of their ids.
// usage: tst_form REFUSING_PRIMI.EXE WORDS_PRIMI.EXE TWO_BUTTONS_PRIMI.EXE [DOCTEST OPTIONS]
// Run at 96 dpi, under Wine on the display that tools/test-win32 provides.
#include "cases.h"
#include "known_primes.h"
#include "outside.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::wstring refusingPrimi, wordsPrimi, twoButtonsPrimi;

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

bool sameRect(const RECT &a, const RECT &b) { return EqualRect(&a, &b) != FALSE; }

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

// Scrolled far into a million lines, the rows show their own lines: they look
// as the same lines at the top of a list that holds only them.
TEST_CASE("a scrolled list paints its own lines")
{
    const long perPress = long(knownPrimes.size());
    const long presses = 6000, count = perPress * presses, top = 700001;
    std::vector<std::wstring> shown;
    std::vector<DWORD> expected;
    RECT rows{};
    {
        Program scrolled(quoted(refusingPrimi) + L" " + std::to_wstring(count) + L" " + std::to_wstring(presses));
        REQUIRE(scrolled.running());
        HWND list = scrolled.list();
        REQUIRE_EQ(scrolled.lineCount(), count);
        const long height = long(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        // The whole rows, as wide as the scrolled list's, which has a scroll bar.
        rows = clientRect(list);
        rows.bottom -= rows.bottom % height;
        for (long row = 0; row < rows.bottom / height; ++row) {
            const std::string_view line = knownPrimes[std::size_t((top + row) % perPress)];
            shown.emplace_back(line.begin(), line.end());
        }
        Program alone(holding(shown));
        REQUIRE(alone.running());
        // Once painted: every row has its text, and two looks in a row see the same.
        const DWORD background = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
        const auto painted = [&] {
            const std::vector<DWORD> before = std::exchange(expected, pixelsOf(alone.list(), rows));
            if (expected != before)
                return false;
            for (long y = 0; y < rows.bottom; y += height)
                if (std::all_of(expected.begin() + y * rows.right, expected.begin() + (y + height) * rows.right,
                                [&](DWORD pixel) { return pixel == background; }))
                    return false;
            return true;
        };
        REQUIRE(waitFor(painted, 5000));
        CHECK_EQ(alone.close(), DWORD(0));

        SendMessageW(list, LB_SETTOPINDEX, WPARAM(top), 0);
        REQUIRE_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), LRESULT(top));
        CHECK(waitFor([&] { return pixelsOf(list, rows) == expected; }, 5000));
        CHECK_EQ(scrolled.close(), DWORD(0));
    }
}

// A form with a second button has two: the first is the form's, where the
// design puts it, and a press of it searches; the second stands where its own
// entry puts it, and the list and the label keep their places.
TEST_CASE("each object of the form is a control of its own")
{
    Program program(quoted(twoButtonsPrimi));
    REQUIRE(program.running());
    const int secondButton = 104; // two_buttons.rc
    HWND first = program.control(IDC_CERCA_PRIMI), second = program.control(secondButton);
    REQUIRE(first);
    REQUIRE(second);
    CHECK(first != second);
    wchar_t caption[64] = {};
    GetWindowTextW(first, caption, 64);
    CHECK(std::wstring(caption) == L"Ricerca primi");
    GetWindowTextW(second, caption, 64);
    CHECK(std::wstring(caption) == L"Secondo");
    CHECK(sameRect(placeInParent(first), {32, 32, 32 + 113, 32 + 33}));
    CHECK(sameRect(placeInParent(second), {32, 96, 32 + 113, 96 + 33}));
    CHECK(sameRect(placeInParent(program.list()), {176, 32, 176 + 129, 32 + 225}));
    CHECK_EQ(placeInParent(program.control(IDC_LABEL1)).left, 176L);
    CHECK(program.focus() == first);
    program.press();
    CHECK(waitFor([&] { return program.lineCount() == long(knownPrimes.size()); }));
    CHECK_EQ(program.close(), DWORD(0));
}

int wmain(int argc, wchar_t *argv[])
{
    if (argc < 4) {
        std::printf("usage: tst_form REFUSING_PRIMI.EXE WORDS_PRIMI.EXE TWO_BUTTONS_PRIMI.EXE [DOCTEST OPTIONS]\n");
        return 2;
    }
    // Coordinates as the program has them.
    SetProcessDPIAware();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    refusingPrimi = argv[1];
    wordsPrimi = argv[2];
    twoButtonsPrimi = argv[3];
    const int result = runCases(argc, argv, 4);
    CoUninitialize();
    return result;
}
