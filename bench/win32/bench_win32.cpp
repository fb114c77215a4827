// The Windows benchmarks, measured from outside the programs as a user meets
// them: a press with the window shown, at a million lines and at none, and
// against one full redraw of the window; the same press in a program whose list
// is a stock list box holding its strings, and the program's figure against that
// one's; the memory a line costs; the time from start to the first frame against
// that of a program with the same resources and stock controls, and, for
// reference, of an empty one; a type-ahead key that begins no line, and one whose
// line is round the top of the list, at ten million lines against 168. Both
// sides of a figure are measured in turn in the same run, and compared as
// medians. A figure whose two sides do the same work but for what its name says
// cannot come out much below 1: one that does is printed with a note and fails
// the run, as a fault of the benchmark.
// usage: bench_win32 BENCH_PRIMI.EXE BENCH_EMPTY.EXE BENCH_CONTROLS.EXE BENCH_STOCK.EXE
#include "alternate.h"
#include "firstpaint.h"
#include "resource.h"

#include <windows.h>

#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int linesPerPress = 168;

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
            EnumThreadWindows(process.dwThreadId, findWindow, reinterpret_cast<LPARAM>(&window));
        }
        CloseHandle(painted);
    }
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;
    ~Started()
    {
        if (!process.hProcess)
            return;
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }

    bool shown() const { return window != nullptr; }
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
        if (!IsWindowVisible(window))
            return TRUE;
        *reinterpret_cast<HWND *>(found) = window; // NOLINT(performance-no-int-to-ptr): the pointer given below
        return FALSE;
    }

    PROCESS_INFORMATION process{};
    HWND window = nullptr;
};

std::wstring withPresses(const std::wstring &program, int presses, const std::wstring &first = {})
{
    return L"\"" + program + L"\" " + std::to_wstring(presses) + (first.empty() ? L"" : L" " + first);
}

// Presses that bring a list to about this many lines.
int pressesFor(int lines) { return (lines + linesPerPress - 1) / linesPerPress; }

// Two lists that begin with "0", which no prime begins with, and hold the lines
// of presses after it, at ten million lines and at 168. Each key is typed from
// the second line: "a" begins no line, "0" only the first, round the top of the
// list. Three sessions, started in turn in either order and placed either way;
// in each both sides are warmed up alike, then timed in turn over the same
// number of keys. False if a key selected another line than it should.
bool keyFigures(const std::wstring &primi, double (&ratios)[2])
{
    const wchar_t keys[2] = {L'a', L'0'};
    const int rows[2] = {1, 0};
    std::vector<double> sessions[2];
    bool wrongRow = false;
    for (int session = 0; session < 3; ++session) {
        std::unique_ptr<Started> many, few;
        for (int which = 0; which < 2; ++which) {
            if ((which == 0) == (session % 2 == 0))
                many = std::make_unique<Started>(withPresses(primi, pressesFor(10'000'000), L"0"));
            else
                few = std::make_unique<Started>(withPresses(primi, 1, L"0"));
        }
        if (!many->shown() || !few->shown())
            return false;
        (session % 2 == 0 ? *few : *many).moveTo(600, 145);
        for (int figure = 0; figure < 2; ++figure) {
            const auto from = [](const Started &list) {
                return [&list] {
                    list.activate();
                    list.select(1);
                };
            };
            const auto typed = [&, figure](const Started &list) {
                return [&, figure] {
                    list.type(keys[figure]);
                    wrongRow = wrongRow || list.selected() != rows[figure];
                };
            };
            medianRatio(11, from(*many), typed(*many), from(*few), typed(*few));
            sessions[figure].push_back(medianRatio(101, from(*many), typed(*many), from(*few), typed(*few)));
        }
    }
    ratios[0] = median(sessions[0]);
    ratios[1] = median(sessions[1]);
    return !wrongRow;
}

// A press at a million lines against one on a list that was empty at its first
// frame, in one program: two copies side by side, started in either order, each
// brought to the front before its press, as the click would (a window in front
// paints slower under Wine than one behind). The million lines are stored before
// the window shows, as the presses would leave them. Both copies are warmed up
// alike, then pressed in turn the same number of times. With `redraw`, also the
// press at a million lines against one full redraw of that window. False if a
// window did not show.
bool pressFigures(const std::wstring &program, bool millionFirst, std::vector<double> &millionVsNone,
                  std::vector<double> *pressVsRedraw = nullptr)
{
    constexpr int warmUps = 5, rounds = 31;
    const std::wstring million = withPresses(program, pressesFor(1'000'000)), none = withPresses(program, 0);
    std::optional<Started> atMillion, atNone;
    if (millionFirst) {
        atMillion.emplace(million);
        atNone.emplace(none);
    } else {
        atNone.emplace(none);
        atMillion.emplace(million);
    }
    if (!atMillion->shown() || !atNone->shown() || atMillion->lineCount() < 1'000'000 || atNone->lineCount() != 0)
        return false;
    atNone->moveTo(600, 145);
    const auto pressIn = [](const Started &window) {
        return std::pair([&window] { window.activate(); }, [&window] { window.press(); });
    };
    const auto [millionSetup, millionPress] = pressIn(*atMillion);
    const auto [noneSetup, nonePress] = pressIn(*atNone);
    medianRatio(warmUps, millionSetup, millionPress, noneSetup, nonePress);
    millionVsNone.push_back(medianRatio(rounds, millionSetup, millionPress, noneSetup, nonePress));
    if (pressVsRedraw)
        pressVsRedraw->push_back(medianRatio(rounds, millionSetup, millionPress, noSetup,
                                             [&] { atMillion->redraw(); }));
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
    // Three sessions, each with the program's pair and the stock list's pair in
    // turn, which first and which of a pair starts first changing from session
    // to session.
    std::vector<double> millionVsNone, stockMillionVsNone, pressVsRedraw;
    for (int session = 0; session < 3; ++session) {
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
               alikeStock ? " (as the stock list box's: its growth is the list box's own)" : "");
    printAlike("win32_press_1M_vs_empty_stock", stockOwn, 0);
    std::printf("win32_press_1M_vs_stock_ratio %.2f 1.10\n", own / stockOwn);
    printFigure("win32_press_vs_redraw", median(pressVsRedraw), 1.5);

    // Two programs that differ only in their lines: what the second holds more is
    // the growth from half a million lines to a million.
    std::vector<double> perLine;
    for (int round = 0; round < 3; ++round) {
        const Started half(withPresses(primi, pressesFor(500'000)));
        const double halfBytes = half.residentBytes();
        const int halfLines = half.lineCount();
        const Started full(withPresses(primi, pressesFor(1'000'000)));
        perLine.push_back((full.residentBytes() - halfBytes) / (full.lineCount() - halfLines));
    }
    printFigure("win32_bytes_per_line", median(perLine), 8);

    // A key costs the same at any number of lines; one that came out much cheaper
    // at ten million would be measuring something else than the key.
    double keyRatios[2];
    if (!keyFigures(primi, keyRatios)) {
        std::printf("a key did not select the line it should, or bench_primi did not show its window\n");
        return 1;
    }
    printAlike("win32_key_miss_10M_vs_few", keyRatios[0], 1.10, 0.90);
    printAlike("win32_key_hit_10M_vs_few", keyRatios[1], 1.10, 0.90);

    std::vector<double> program, floor, bare;
    for (int round = 0; round < 41; ++round) {
        program.push_back(Started(withPresses(primi, 0)).toFirstFrame);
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
