// The Windows benchmarks, measured from outside the programs as a user meets
// them: a press with the window shown, at a million lines and at none, and
// against one full redraw of the window; the same press in a program whose list
// is a stock list box holding its strings, and the program's figure against that
// one's; the memory a line costs; the time from start to the first frame against
// that of a program with the same resources and stock controls, and, for
// reference, of an empty one; a type-ahead key that begins no line, and one whose
// line is round the top of the list, at ten million lines against 168. Both
// sides of a figure are measured in turn in the same run, and compared as
// medians; those of a press or a key are two forms of one program, which then
// meet the machine alike wherever it lands on it. A figure whose two sides do
// the same work but for what its name says cannot come out much below 1: one
// that does is printed with a note and fails the run, as a fault of the
// benchmark.
// usage: bench_win32 BENCH_PRIMI.EXE BENCH_EMPTY.EXE BENCH_CONTROLS.EXE BENCH_STOCK.EXE
#include "alternate.h"
#include "firstpaint.h"
#include "resource.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr int linesPerPress = 168;

// Sessions of a program started afresh, for a figure that compares its two forms:
// one session in several can still come out far off (0.87 where eight others
// printed 0.98-1.03), the median of this many does not.
constexpr int sessionCount = 5;

// The lowest a figure measured alike on both sides may come out.
constexpr double alikeFloor = 0.90;
std::string notAlike;

// A figure measured alike on both sides, with its goal or its range (lowest
// above the floor), and a note when it has one.
void printAlike(const char *name, double value, double goal, double lowest = 0, const char *note = "")
{
    if (lowest > 0)
        std::printf("%s %.2f %.2f-%.2f", name, value, lowest, goal);
    else if (goal > 0)
        std::printf("%s %.2f %.2f", name, value, goal);
    else
        std::printf("%s %.2f", name, value);
    const double floor = lowest > 0 ? lowest : alikeFloor;
    if (value < floor) {
        std::printf(" (below %.2f: the two sides were not measured alike)", floor);
        notAlike += notAlike.empty() ? name : std::string(", ") + name;
    }
    std::printf("%s\n", note);
    std::fflush(stdout);
}

// Each session's figure, in the order run, to print beside their median.
std::string sessionsOf(const std::vector<double> &figures)
{
    std::string text = " (sessions";
    for (const double figure : figures) {
        char printed[16];
        std::snprintf(printed, sizeof printed, " %.2f", figure);
        text += printed;
    }
    return text + ")";
}

// A window of a bench program, driven from outside.
class Shown {
public:
    explicit Shown(HWND window) : window(window) {}

    int lineCount() const { return int(SendMessageW(GetDlgItem(window, IDC_LISTA_PRIMI), LB_GETCOUNT, 0, 0)); }

    // A press as a click makes it, up to its repaint done: the count comes back
    // only once the press has been handled, and the window's pending paint is
    // then done at once, every control's included.
    void press() const
    {
        const int before = lineCount();
        PostMessageW(GetDlgItem(window, IDC_CERCA_PRIMI), BM_CLICK, 0, 0);
        while (lineCount() == before)
            ;
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }

    // Moves the window clear of another's, so that neither paints less for being covered.
    void moveTo(int left, int top) const
    {
        SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Brings the window to the front, as the click of a press would, and lets it
    // finish repainting for that.
    void activate() const
    {
        SetForegroundWindow(window);
        while (GetForegroundWindow() != window)
            SendMessageW(window, WM_NULL, 0, 0);
        SendMessageW(window, WM_NULL, 0, 0);
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }

    // The list's selected line, and the list shown for it.
    void select(int row) const
    {
        SendMessageW(GetDlgItem(window, IDC_LISTA_PRIMI), LB_SETCURSEL, WPARAM(row), 0);
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    int selected() const { return int(SendMessageW(GetDlgItem(window, IDC_LISTA_PRIMI), LB_GETCURSEL, 0, 0)); }

    // A character typed into the list, up to its repaint done: the list has
    // handled it once the message returns.
    void type(wchar_t character) const
    {
        SendMessageW(GetDlgItem(window, IDC_LISTA_PRIMI), WM_CHAR, character, 1);
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }

    void redraw() const { RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); }

    void close() const { PostMessageW(window, WM_CLOSE, 0, 0); }

private:
    HWND window;
};

// A bench program started and shown, up to its first frame; ended with it.
class Started {
public:
    explicit Started(std::wstring commandLine)
    {
        HANDLE painted = CreateEventW(nullptr, FALSE, FALSE, firstPaintEvent);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        const auto start = std::chrono::steady_clock::now();
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process)
            && WaitForSingleObject(painted, 600000) == WAIT_OBJECT_0) {
            toFirstFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EnumThreadWindows(process.dwThreadId, findWindow, reinterpret_cast<LPARAM>(&windows));
            std::sort(windows.begin(), windows.end(),
                      [](const Shown &a, const Shown &b) { return a.lineCount() > b.lineCount(); });
        }
        CloseHandle(painted);
    }
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;
    ~Started()
    {
        if (!process.hProcess)
            return;
        if (!windows.empty())
            windows.front().close();
        if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }

    // Its windows, the one with the most lines first; none if it did not show.
    const std::vector<Shown> &shown() const { return windows; }

    double residentBytes() const
    {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters);
        return double(counters.WorkingSetSize);
    }

    double toFirstFrame = 0;

private:
    static BOOL CALLBACK findWindow(HWND window, LPARAM found)
    {
        if (IsWindowVisible(window))
            reinterpret_cast<std::vector<Shown> *>(found)->emplace_back(window); // NOLINT(performance-no-int-to-ptr)
        return TRUE;
    }

    PROCESS_INFORMATION process{};
    std::vector<Shown> windows;
};

// A bench program's command line: a form for each count of presses, in order.
std::wstring withPresses(const std::wstring &program, std::initializer_list<int> presses,
                         const std::wstring &first = {})
{
    std::wstring commandLine = L"\"" + program + L"\" ";
    for (const int each : presses)
        commandLine += (commandLine.back() == L' ' ? L"" : L",") + std::to_wstring(each);
    return commandLine + (first.empty() ? L"" : L" " + first);
}

// Presses that bring a list to about this many lines.
int pressesFor(int lines) { return (lines + linesPerPress - 1) / linesPerPress; }

// Two lists that begin with "0", which no prime begins with, and hold the lines
// of presses after it, at ten million lines and at 168: two forms of one program,
// whose keys reach them alike. Each key is typed from the second line: "a" begins
// no line, "0" only the first, round the top of the list. Sessions of both,
// created in either order and placed either way; in each both sides are warmed
// up alike, then timed in turn over the same number of keys. False if a key
// selected another line than it should, or a window did not show.
bool keyFigures(const std::wstring &primi, std::vector<double> (&sessions)[2])
{
    const wchar_t keys[2] = {L'a', L'0'};
    const int rows[2] = {1, 0};
    bool wrongRow = false;
    for (int session = 0; session < sessionCount; ++session) {
        const int many = pressesFor(10'000'000), few = 1;
        const Started program(session % 2 == 0 ? withPresses(primi, {many, few}, L"0")
                                               : withPresses(primi, {few, many}, L"0"));
        if (program.shown().size() != 2)
            return false;
        const Shown &atMany = program.shown()[0], &atFew = program.shown()[1];
        (session % 2 == 0 ? atFew : atMany).moveTo(600, 145);
        for (int figure = 0; figure < 2; ++figure) {
            const auto from = [](const Shown &list) {
                return [&list] {
                    list.activate();
                    list.select(1);
                };
            };
            const auto typed = [&, figure](const Shown &list) {
                return [&, figure] {
                    list.type(keys[figure]);
                    wrongRow = wrongRow || list.selected() != rows[figure];
                };
            };
            medianRatio(11, from(atMany), typed(atMany), from(atFew), typed(atFew));
            sessions[figure].push_back(medianRatio(101, from(atMany), typed(atMany), from(atFew), typed(atFew)));
        }
    }
    return !wrongRow;
}

// A press at a million lines against one on a list that was empty at its first
// frame: two forms of one program side by side, whose presses reach them alike,
// created in either order, each brought to the front before its press, as the
// click would (a window in front paints slower under Wine than one behind). The
// million lines are stored before the window shows, as the presses would leave
// them. Both are warmed up alike, then pressed in turn the same number of times.
// With `redraw`, also the press at a million lines against one full redraw of
// that window. False if a window did not show with its lines.
bool pressFigures(const std::wstring &program, bool millionFirst, std::vector<double> &millionVsNone,
                  std::vector<double> *pressVsRedraw = nullptr)
{
    constexpr int warmUps = 5, rounds = 31;
    const int million = pressesFor(1'000'000);
    const Started started(millionFirst ? withPresses(program, {million, 0}) : withPresses(program, {0, million}));
    if (started.shown().size() != 2)
        return false;
    const Shown &atMillion = started.shown()[0], &atNone = started.shown()[1];
    if (atMillion.lineCount() < 1'000'000 || atNone.lineCount() != 0)
        return false;
    (millionFirst ? atNone : atMillion).moveTo(600, 145);
    const auto pressIn = [](const Shown &window) {
        return std::pair([&window] { window.activate(); }, [&window] { window.press(); });
    };
    const auto [millionSetup, millionPress] = pressIn(atMillion);
    const auto [noneSetup, nonePress] = pressIn(atNone);
    medianRatio(warmUps, millionSetup, millionPress, noneSetup, nonePress);
    millionVsNone.push_back(medianRatio(rounds, millionSetup, millionPress, noneSetup, nonePress));
    if (pressVsRedraw)
        pressVsRedraw->push_back(medianRatio(rounds, millionSetup, millionPress, noSetup,
                                             [&] { atMillion.redraw(); }));
    return true;
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc != 5) {
        std::printf("usage: bench_win32 BENCH_PRIMI.EXE BENCH_EMPTY.EXE BENCH_CONTROLS.EXE BENCH_STOCK.EXE\n");
        return 2;
    }
    const std::wstring primi = argv[1], empty = L"\"" + std::wstring(argv[2]) + L"\"",
                       controls = L"\"" + std::wstring(argv[3]) + L"\"", stock = argv[4];
    // Sessions, each with the program's pair and the stock list's pair in
    // turn, which first and which of a pair starts first changing from session
    // to session.
    std::vector<double> millionVsNone, stockMillionVsNone, pressVsRedraw;
    for (int session = 0; session < sessionCount; ++session) {
        for (int which = 0; which < 2; ++which) {
            const bool shown = (which == 0) == (session % 2 == 0)
                                   ? pressFigures(primi, session % 2 == 0, millionVsNone, &pressVsRedraw)
                                   : pressFigures(stock, session % 2 == 0, stockMillionVsNone);
            if (!shown) {
                std::printf("a bench program did not show its window with its lines\n");
                return 1;
            }
        }
    }
    // Where the stock list box's press grows as much with a million lines, the
    // growth is the list box's own, not the program's.
    const double own = median(millionVsNone), stockOwn = median(stockMillionVsNone);
    const bool alikeStock = own > 1.10 && own / stockOwn <= 1.10;
    printAlike("win32_press_1M_vs_empty", own, 1.10, 0,
               (sessionsOf(millionVsNone)
                + (alikeStock ? " (as the stock list box's: its growth is the list box's own)" : ""))
                   .c_str());
    printAlike("win32_press_1M_vs_empty_stock", stockOwn, 0, 0, sessionsOf(stockMillionVsNone).c_str());
    std::vector<double> stockRatios(millionVsNone.size());
    std::transform(millionVsNone.begin(), millionVsNone.end(), stockMillionVsNone.begin(), stockRatios.begin(),
                   std::divides<>());
    std::printf("win32_press_1M_vs_stock_ratio %.2f 1.10%s\n", own / stockOwn, sessionsOf(stockRatios).c_str());
    std::printf("win32_press_vs_redraw %.2f 1.50%s\n", median(pressVsRedraw), sessionsOf(pressVsRedraw).c_str());

    // Two programs that differ only in their lines: what the second holds more is
    // the growth from half a million lines to a million.
    std::vector<double> perLine;
    for (int round = 0; round < 3; ++round) {
        const Started half(withPresses(primi, {pressesFor(500'000)}));
        const double halfBytes = half.residentBytes();
        const Started full(withPresses(primi, {pressesFor(1'000'000)}));
        if (half.shown().size() != 1 || full.shown().size() != 1) {
            std::printf("bench_primi did not show its window\n");
            return 1;
        }
        perLine.push_back((full.residentBytes() - halfBytes)
                          / (full.shown()[0].lineCount() - half.shown()[0].lineCount()));
    }
    printFigure("win32_bytes_per_line", median(perLine), 8);

    // A key costs the same at any number of lines; one that came out much cheaper
    // at ten million would be measuring something else than the key.
    std::vector<double> keySessions[2];
    if (!keyFigures(primi, keySessions)) {
        std::printf("a key did not select the line it should, or bench_primi did not show its window\n");
        return 1;
    }
    printAlike("win32_key_miss_10M_vs_few", median(keySessions[0]), 1.10, 0.90, sessionsOf(keySessions[0]).c_str());
    printAlike("win32_key_hit_10M_vs_few", median(keySessions[1]), 1.10, 0.90, sessionsOf(keySessions[1]).c_str());

    std::vector<double> program, floor, bare;
    for (int round = 0; round < 41; ++round) {
        program.push_back(Started(withPresses(primi, {0})).toFirstFrame);
        floor.push_back(Started(controls).toFirstFrame);
        bare.push_back(Started(empty).toFirstFrame);
    }
    printAlike("win32_startup_vs_controls", median(program) / median(floor), 1.05);
    // For reference only: most of the difference is the controls' own.
    std::printf("win32_startup_vs_empty %.2f\n", median(program) / median(bare));
    if (!notAlike.empty()) {
        std::printf("not measured alike: %s\n", notAlike.c_str());
        return 1;
    }
    return 0;
}
