// Other programs on the desktop as hostile peers of primi.exe: accessibility
// calls with wrong VARIANT types, child ids at and past the ends and null
// out-pointers, and window messages that only the program itself or the system
// should send (the list box's count and items, creation and destruction, and
// pointer messages with null or garbage parameters). After every case the program must be
// alive, answer, and show exactly the lines it stored, to the screen and to a
// screen reader; then the window is closed while screen readers read the list,
// again and again, and the program must exit with 0 every time.
// The cases' order, the values drawn for them and the moments of the closes
// come from a seed, printed on failure; giving it again replays the run.
// usage: tst_hostile PRIMI.EXE [SEED] [DOCTEST OPTIONS]
#include "cases.h"
#include "known_primes.h"
#include "outside.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

const long storedLines = long(knownPrimes.size());
std::mt19937 randomness;

// A copy of the program holding one press's lines.
std::unique_ptr<Program> startWithLines(const std::wstring &primi)
{
    auto program = std::make_unique<Program>(primi);
    if (program->running()) {
        program->press();
        waitFor([&] { return program->lineCount() == storedLines; });
    }
    return program;
}

std::string lineName(IAccessible *object, long child, HRESULT &result)
{
    BSTR text = nullptr;
    result = object->get_accName(AccessibleList::id(child), &text);
    std::string name = text ? narrow(text, int(SysStringLen(text))) : std::string();
    SysFreeString(text);
    return name;
}

// What is wrong with the program after a case, or nothing: it must run, answer
// a message, have the list box show the stored lines and no more, and give
// them, and only them, to a screen reader.
std::string damage(const Program &program)
{
    if (!program.running()) {
        DWORD code = 0;
        GetExitCodeProcess(program.handle(), &code);
        char text[64];
        std::snprintf(text, sizeof text, "gone, exit code %#lx", static_cast<unsigned long>(code));
        return text;
    }
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(program.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer))
        return "does not answer";
    std::string wrong;
    // The form still answers for the window: it keeps the window at its size.
    MINMAXINFO limits{};
    RECT frame{};
    GetWindowRect(program.window, &frame);
    SendMessageTimeoutW(program.window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits), SMTO_ABORTIFHUNG,
                        10000, nullptr);
    if (limits.ptMaxTrackSize.x != frame.right - frame.left || limits.ptMaxTrackSize.y != frame.bottom - frame.top)
        wrong += "the window's size is free; ";
    const long rows = program.lineCount();
    if (rows != storedLines)
        wrong += "the list box shows " + std::to_string(rows) + " rows; ";
    const AccessibleList reader(program.list());
    if (!reader.valid())
        return wrong + "no accessible object";
    const long children = reader.childCount();
    if (children != storedLines)
        wrong += "a reader counts " + std::to_string(children) + "; ";
    for (long child = 1; child <= storedLines; ++child) {
        HRESULT result;
        const std::string name = lineName(reader.get(), child, result);
        if (result != S_OK || name != knownPrimes[std::size_t(child - 1)]) {
            wrong += "line " + std::to_string(child) + " reads \"" + name + "\"; ";
            break;
        }
    }
    for (long child : {storedLines + 1, 65536L}) {
        HRESULT result;
        const std::string name = lineName(reader.get(), child, result);
        if (result != E_INVALIDARG) {
            char text[96];
            std::snprintf(text, sizeof text, "child %ld gives %#lx \"%.20s\"; ", child,
                          static_cast<unsigned long>(result), name.c_str());
            wrong += text;
        }
    }
    if (!program.running())
        wrong += "then gone";
    return wrong;
}

// Checks a case's outcome; a program it damaged is replaced by a fresh one, so
// that each case meets a sound program.
void checkUndamaged(std::unique_ptr<Program> &program, const std::wstring &primi, const std::string &what)
{
    const std::string wrong = damage(*program);
    std::printf("%-58s %s\n", what.c_str(), wrong.empty() ? "ok" : wrong.c_str());
    if (!CHECK(wrong.empty()))
        program = startWithLines(primi);
}

// Posted messages are handled in order: once a scroll posted after them has
// been made, they have been handled.
void waitForPosted(const Program &program)
{
    static WPARAM top = 0;
    top = top ? 0 : 1;
    PostMessageW(program.list(), LB_SETTOPINDEX, top, 0);
    waitFor(
        [&] {
            DWORD_PTR now = 0;
            return !SendMessageTimeoutW(program.list(), LB_GETTOPINDEX, 0, 0, SMTO_ABORTIFHUNG, 1000, &now)
                   || now == top;
        },
        5000);
}

enum Target { toWindow, toList };
enum Delivery { sent, posted };

struct Message {
    Target target;
    Delivery how;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct MessageCase {
    std::string name;
    std::vector<Message> steps;
};

// Parameters that point into this program, as a peer's messages would carry
// them: the system copies what they point to for the program under test.
CREATESTRUCTW garbageCreation, zeroedCreation, foreignCreation;
DRAWITEMSTRUCT garbageDrawing;
MINMAXINFO garbageLimits;
WINDOWPOS garbagePlace;
const wchar_t fileSpec[] = L"*.*";

template <typename T>
LPARAM pointer(T &object)
{
    return reinterpret_cast<LPARAM>(&object);
}

void fillWithGarbage()
{
    auto scribble = [](void *object, std::size_t size) {
        auto *bytes = static_cast<unsigned char *>(object);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>(randomness());
    };
    scribble(&garbageCreation, sizeof garbageCreation);
    // The system reads the names it copies; they point nowhere else.
    garbageCreation.lpszName = nullptr;
    garbageCreation.lpszClass = nullptr;
    scribble(&garbageDrawing, sizeof garbageDrawing);
    scribble(&garbageLimits, sizeof garbageLimits);
    scribble(&garbagePlace, sizeof garbagePlace);
}

// The messages a peer can send the window and its list. The list box's own
// count and item messages are the ones a peer was seen to break the program
// with; the counts are the edges of an int and of a 16-bit row, and one drawn
// from the seed. Creation and pointer messages come with null and garbage.
// Destruction messages were seen to quit the program with exit code 0.
std::vector<MessageCase> messageCases()
{
    const WPARAM drawn = WPARAM(randomness());
    const LPARAM noPointer = 0;
    std::vector<MessageCase> cases = {
        {"LB_SETCOUNT 0", {{toList, sent, LB_SETCOUNT, 0, 0}}},
        {"LB_SETCOUNT stored - 1", {{toList, sent, LB_SETCOUNT, WPARAM(storedLines - 1), 0}}},
        {"LB_SETCOUNT stored + 1", {{toList, sent, LB_SETCOUNT, WPARAM(storedLines + 1), 0}}},
        {"LB_SETCOUNT 65536", {{toList, sent, LB_SETCOUNT, 65536, 0}}},
        {"LB_SETCOUNT -1", {{toList, sent, LB_SETCOUNT, WPARAM(-1), 0}}},
        {"LB_SETCOUNT INT_MIN", {{toList, sent, LB_SETCOUNT, WPARAM(INT_MIN), 0}}},
        {"LB_SETCOUNT INT_MAX", {{toList, sent, LB_SETCOUNT, WPARAM(INT_MAX), 0}}},
        {"LB_SETCOUNT " + std::to_string(drawn % 1000000) + " (seeded)",
         {{toList, sent, LB_SETCOUNT, drawn % 1000000, 0}}},
        {"LB_SETCOUNT 65536, posted", {{toList, posted, LB_SETCOUNT, 65536, 0}}},
        {"LB_ADDSTRING", {{toList, sent, LB_ADDSTRING, 0, 0}}},
        {"LB_ADDSTRING x 3, posted", {{toList, posted, LB_ADDSTRING, 0, 1}, {toList, posted, LB_ADDSTRING, 0, 2},
                                     {toList, posted, LB_ADDSTRING, 0, 3}}},
        {"LB_INSERTSTRING 0", {{toList, sent, LB_INSERTSTRING, 0, 0}}},
        {"LB_INSERTSTRING -1", {{toList, sent, LB_INSERTSTRING, WPARAM(-1), 0}}},
        {"LB_DELETESTRING 0", {{toList, sent, LB_DELETESTRING, 0, 0}}},
        {"LB_DELETESTRING last", {{toList, sent, LB_DELETESTRING, WPARAM(storedLines - 1), 0}}},
        {"LB_RESETCONTENT", {{toList, sent, LB_RESETCONTENT, 0, 0}}},
        {"LB_RESETCONTENT, posted", {{toList, posted, LB_RESETCONTENT, 0, 0}}},
        {"LB_DIR *.*", {{toList, sent, LB_DIR, DDL_READWRITE | DDL_DIRECTORY, pointer(fileSpec)}}},
        {"LB_ADDFILE", {{toList, sent, LB_ADDFILE, 0, pointer(fileSpec)}}},
        // The type-ahead: a character no line begins with looks at every row.
        {"LB_SETCOUNT 65536, then 'x' typed",
         {{toList, sent, LB_SETCOUNT, 65536, 0}, {toList, posted, WM_CHAR, 'x', 1}}},
        {"LB_SETCOUNT stored + 1, then '9' typed",
         {{toList, sent, LB_SETCOUNT, WPARAM(storedLines + 1), 0}, {toList, posted, WM_CHAR, '9', 1}}},
        {"LB_ADDSTRING, then 'x' typed", {{toList, sent, LB_ADDSTRING, 0, 0}, {toList, posted, WM_CHAR, 'x', 1}}},
        {"LB_SETCURSEL 65535", {{toList, sent, LB_SETCURSEL, 65535, 0}}},
        {"LB_SETCARETINDEX INT_MAX", {{toList, sent, LB_SETCARETINDEX, WPARAM(INT_MAX), 0}}},
        {"LB_SETTOPINDEX INT_MAX", {{toList, sent, LB_SETTOPINDEX, WPARAM(INT_MAX), 0}}},
        {"WM_VSCROLL SB_THUMBTRACK", {{toList, sent, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0xFFFF), 0}}},
        {"WM_GETOBJECT garbage id", {{toList, sent, WM_GETOBJECT, drawn, LPARAM(drawn)}}},
        {"WM_GETOBJECT OBJID_CLIENT, garbage flags", {{toList, sent, WM_GETOBJECT, drawn, LPARAM(OBJID_CLIENT)}}},
        // Creation: the program's own is long over.
        {"WM_NCCREATE null", {{toWindow, sent, WM_NCCREATE, 0, noPointer}}},
        {"WM_NCCREATE garbage", {{toWindow, sent, WM_NCCREATE, drawn, pointer(garbageCreation)}}},
        {"WM_NCCREATE naming the program's memory", {{toWindow, sent, WM_NCCREATE, 0, pointer(foreignCreation)}}},
        {"WM_NCCREATE zeroed", {{toWindow, sent, WM_NCCREATE, 0, pointer(zeroedCreation)}}},
        {"WM_NCCREATE null, posted", {{toWindow, posted, WM_NCCREATE, 0, noPointer}}},
        {"WM_CREATE null", {{toWindow, sent, WM_CREATE, 0, noPointer}}},
        {"WM_CREATE zeroed", {{toWindow, sent, WM_CREATE, 0, pointer(zeroedCreation)}}},
        {"WM_CREATE garbage", {{toWindow, sent, WM_CREATE, drawn, pointer(garbageCreation)}}},
        {"list WM_NCCREATE null", {{toList, sent, WM_NCCREATE, 0, noPointer}}},
        {"list WM_NCCREATE garbage", {{toList, sent, WM_NCCREATE, drawn, pointer(garbageCreation)}}},
        {"list WM_CREATE garbage", {{toList, sent, WM_CREATE, drawn, pointer(garbageCreation)}}},
        // Destruction: the program destroys its window itself, as it closes.
        {"WM_DESTROY", {{toWindow, sent, WM_DESTROY, 0, 0}}},
        {"WM_DESTROY, posted", {{toWindow, posted, WM_DESTROY, 0, 0}}},
        {"WM_NCDESTROY", {{toWindow, sent, WM_NCDESTROY, 0, 0}}},
        {"list WM_DESTROY", {{toList, sent, WM_DESTROY, 0, 0}}},
        {"list WM_NCDESTROY", {{toList, sent, WM_NCDESTROY, 0, 0}}},
        {"list WM_NCDESTROY, posted", {{toList, posted, WM_NCDESTROY, 0, 0}}},
        // Messages whose parameter the program reads.
        {"WM_DRAWITEM null", {{toWindow, sent, WM_DRAWITEM, IDC_LISTA_PRIMI, noPointer}}},
        {"WM_DRAWITEM garbage", {{toWindow, sent, WM_DRAWITEM, IDC_LISTA_PRIMI, pointer(garbageDrawing)}}},
        {"WM_GETMINMAXINFO null", {{toWindow, sent, WM_GETMINMAXINFO, 0, noPointer}}},
        {"WM_GETMINMAXINFO garbage", {{toWindow, sent, WM_GETMINMAXINFO, 0, pointer(garbageLimits)}}},
        {"WM_WINDOWPOSCHANGING null", {{toWindow, sent, WM_WINDOWPOSCHANGING, 0, noPointer}}},
        {"WM_WINDOWPOSCHANGING garbage", {{toWindow, sent, WM_WINDOWPOSCHANGING, 0, pointer(garbagePlace)}}},
        {"WM_COMMAND from a stranger", {{toWindow, sent, WM_COMMAND, MAKEWPARAM(IDC_LISTA_PRIMI, LBN_SELCHANGE), 0}}},
        {"WM_SYSCOMMAND SC_RESTORE", {{toWindow, sent, WM_SYSCOMMAND, SC_RESTORE, 0}}},
        {"DM_GETDEFID", {{toWindow, sent, DM_GETDEFID, 0, 0}}},
    };
    // The items of the list box, and its rows, again right after the other.
    std::shuffle(cases.begin(), cases.end(), randomness);
    return cases;
}

// Delivers a message and says what came of it: what the program answered, or
// the system's error if it was not delivered.
std::string deliver(const Program &program, const Message &step)
{
    HWND to = step.target == toList ? program.list() : program.window;
    DWORD_PTR answer = 0;
    const BOOL delivered = step.how == posted
                               ? PostMessageW(to, step.message, step.wParam, step.lParam)
                               : BOOL(SendMessageTimeoutW(to, step.message, step.wParam, step.lParam,
                                                          SMTO_ABORTIFHUNG, 10000, &answer));
    char text[32];
    if (!delivered)
        std::snprintf(text, sizeof text, " [error %lu]", GetLastError());
    else if (step.how == sent)
        std::snprintf(text, sizeof text, " [%ld]", long(answer));
    else
        std::snprintf(text, sizeof text, " [posted]");
    return text;
}

// Memory the program can write to, as a peer finds it: a creation message that
// names it as the window's object is taken for real, unless the program knows
// its own window.
void *writableMemoryOf(HANDLE process)
{
    MEMORY_BASIC_INFORMATION region{};
    for (auto *at = reinterpret_cast<char *>(0x10000);
         VirtualQueryEx(process, at, &region, sizeof region) == sizeof region; at += region.RegionSize)
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE && region.Protect == PAGE_READWRITE
            && region.RegionSize >= 0x10000)
            return region.BaseAddress;
    return nullptr;
}

void testMessages(std::unique_ptr<Program> &program, const std::wstring &primi)
{
    for (const MessageCase &one : messageCases()) {
        foreignCreation.lpCreateParams = writableMemoryOf(program->handle());
        std::string what = one.name;
        for (const Message &step : one.steps)
            what += deliver(*program, step);
        if (program->running())
            waitForPosted(*program);
        checkUndamaged(program, primi, what);
    }
}

// A child as a VARIANT of a given type.
VARIANT childOfType(VARTYPE type, long id)
{
    VARIANT child;
    VariantInit(&child);
    child.vt = type;
    switch (type) {
    case VT_I2:
        child.iVal = SHORT(id);
        break;
    case VT_R8:
        child.dblVal = id;
        break;
    case VT_BSTR:
        child.bstrVal = SysAllocString(L"1");
        break;
    case VT_EMPTY:
        break;
    default:
        child.lVal = id;
        break;
    }
    return child;
}

// One IAccessible method that takes a child, called as a reader would; false if
// the call failed. Whatever it answers is let go.
using Method = HRESULT (*)(IAccessible *, VARIANT);

struct Call {
    const char *name;
    Method method;
};

HRESULT freeString(HRESULT result, BSTR text)
{
    SysFreeString(text);
    return result;
}

HRESULT freeVariant(HRESULT result, VARIANT &value)
{
    VariantClear(&value);
    return result;
}

template <HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR *)>
HRESULT getString(IAccessible *object, VARIANT child)
{
    BSTR text = nullptr;
    return freeString((object->*get)(child, &text), text);
}

template <HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT *)>
HRESULT getVariant(IAccessible *object, VARIANT child)
{
    VARIANT value;
    VariantInit(&value);
    return freeVariant((object->*get)(child, &value), value);
}

const Call calls[] = {
    {"get_accName", getString<&IAccessible::get_accName>},
    {"get_accValue", getString<&IAccessible::get_accValue>},
    {"get_accDescription", getString<&IAccessible::get_accDescription>},
    {"get_accHelp", getString<&IAccessible::get_accHelp>},
    {"get_accKeyboardShortcut", getString<&IAccessible::get_accKeyboardShortcut>},
    {"get_accDefaultAction", getString<&IAccessible::get_accDefaultAction>},
    {"get_accRole", getVariant<&IAccessible::get_accRole>},
    {"get_accState", getVariant<&IAccessible::get_accState>},
    {"get_accChild",
     [](IAccessible *object, VARIANT child) {
         IDispatch *dispatch = nullptr;
         const HRESULT result = object->get_accChild(child, &dispatch);
         if (dispatch)
             dispatch->Release();
         return result;
     }},
    {"get_accHelpTopic",
     [](IAccessible *object, VARIANT child) {
         BSTR file = nullptr;
         long topic = 0;
         return freeString(object->get_accHelpTopic(&file, child, &topic), file);
     }},
    {"accLocation",
     [](IAccessible *object, VARIANT child) {
         long left, top, width, height;
         return object->accLocation(&left, &top, &width, &height, child);
     }},
    {"accNavigate",
     [](IAccessible *object, VARIANT child) {
         VARIANT end;
         VariantInit(&end);
         return freeVariant(object->accNavigate(long(randomness() % 10), child, &end), end);
     }},
    {"accSelect", [](IAccessible *object, VARIANT child) { return object->accSelect(long(randomness()), child); }},
    {"accDoDefaultAction", [](IAccessible *object, VARIANT child) { return object->accDoDefaultAction(child); }},
    {"put_accName",
     [](IAccessible *object, VARIANT child) {
         BSTR name = SysAllocString(L"peer");
         return freeString(object->put_accName(child, name), name);
     }},
};

// Every method that takes a child, with each child id at an edge and one drawn
// from the seed, in each type a reader might pass. A child past the lines, or
// of another type than VT_I4, is not a child: E_INVALIDARG.
void testAccessibleCalls(std::unique_ptr<Program> &program, const std::wstring &primi)
{
    const long ids[] = {0, -1, 1, storedLines, storedLines + 1, 65536, INT_MIN, INT_MAX, long(randomness())};
    const VARTYPE types[] = {VT_I4, VT_EMPTY, VT_I2, VT_INT, VT_UI4, VT_R8, VT_BSTR};
    for (const Call &call : calls) {
        int wrong = 0, made = 0;
        std::string first;
        {
            const AccessibleList reader(program->list());
            for (VARTYPE type : types) {
                for (long id : ids) {
                    if (!reader.valid())
                        break;
                    VARIANT child = childOfType(type, id);
                    const HRESULT result = call.method(reader.get(), child);
                    VariantClear(&child);
                    ++made;
                    // The list itself (0) is a child for some methods and not for others.
                    const bool line = type == VT_I4 && id >= 1 && id <= storedLines;
                    const bool self = type == VT_I4 && id == CHILDID_SELF;
                    if ((line && result == E_INVALIDARG) || (!line && !self && result != E_INVALIDARG)
                        || HRESULT_FACILITY(result) == FACILITY_RPC) {
                        if (wrong++ == 0) {
                            char text[96];
                            std::snprintf(text, sizeof text, " (first: type %u id %ld gave %#lx)", type, id,
                                          static_cast<unsigned long>(result));
                            first = text;
                        }
                    }
                }
            }
        }
        std::string what = std::string(call.name) + ", " + std::to_string(made) + " calls";
        if (!CHECK_EQ(wrong, 0))
            what += ", " + std::to_string(wrong) + " unsound" + first;
        checkUndamaged(program, primi, what);
    }
}

// Null out-pointers: the system's marshalling refuses them before they reach
// the program, and the program lives on.
void testNullPointers(std::unique_ptr<Program> &program, const std::wstring &primi)
{
    {
        const AccessibleList reader(program->list());
        IAccessible *object = reader.get();
        const VARIANT self = AccessibleList::id(CHILDID_SELF), line = AccessibleList::id(1);
        const HRESULT results[] = {
            object->get_accChildCount(nullptr),
            object->get_accName(line, nullptr),
            object->get_accName(self, nullptr),
            object->get_accRole(line, nullptr),
            object->get_accState(line, nullptr),
            object->get_accFocus(nullptr),
            object->get_accSelection(nullptr),
            object->get_accParent(nullptr),
            object->get_accChild(line, nullptr),
            object->accNavigate(NAVDIR_NEXT, line, nullptr),
            object->accHitTest(0, 0, nullptr),
            object->accLocation(nullptr, nullptr, nullptr, nullptr, line),
        };
        int succeeded = 0;
        for (HRESULT result : results)
            succeeded += SUCCEEDED(result);
        CHECK_EQ(succeeded, 0);
    }
    checkUndamaged(program, primi, "null out-pointers");
}

// Readers reading the list, each on a thread of its own, until a call fails.
class Readers {
public:
    Readers(HWND list, int count) : list(list)
    {
        for (int i = 0; i < count; ++i)
            if (HANDLE thread = CreateThread(nullptr, 0, read, this, 0, nullptr))
                threads.push_back(thread);
    }
    Readers(const Readers &) = delete;
    Readers &operator=(const Readers &) = delete;
    ~Readers()
    {
        WaitForMultipleObjects(DWORD(threads.size()), threads.data(), TRUE, INFINITE);
        for (HANDLE thread : threads)
            CloseHandle(thread);
    }

    std::atomic<long> reads{0};
    std::atomic<long> garbage{0};
    std::atomic<HRESULT> unclean{S_OK};

private:
    static DWORD WINAPI read(void *self)
    {
        auto *readers = static_cast<Readers *>(self);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        readers->readUntilGone();
        CoUninitialize();
        return 0;
    }

    void readUntilGone()
    {
        const AccessibleList reader(list);
        for (long child = 1 + 50 * started++; reader.valid(); child = child % storedLines + 1) {
            HRESULT result;
            const std::string name = lineName(reader.get(), child, result);
            if (FAILED(result)) {
                // What a reader meets from an object that has gone, or whose program
                // ended while the call was on its way, as with Windows' own objects.
                if (result != CO_E_OBJNOTCONNECTED && result != RPC_E_DISCONNECTED && result != RPC_E_SERVER_DIED_DNE
                    && result != RPC_E_SERVER_DIED && result != HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)
                    && result != HRESULT_FROM_WIN32(RPC_S_CALL_FAILED)
                    && result != HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE))
                    unclean = result;
                return;
            }
            if (name != knownPrimes[std::size_t(child - 1)])
                ++garbage;
            ++reads;
        }
    }

    HWND list;
    std::atomic<long> started{0};
    std::vector<HANDLE> threads;
};

// The window closed as its close button does while readers read the list, at a
// moment drawn from the seed; the program must end with 0 every time.
void testCloseWhileReading(const std::wstring &primi, int rounds)
{
    int exitedWithZero = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::unique_ptr<Program> program = startWithLines(primi);
        if (!CHECK(program->running()))
            continue;
        const long readsBefore = 1 + long(randomness() % 200);
        DWORD code = 99;
        {
            Readers readers(program->list(), 3);
            waitFor([&] { return readers.reads >= readsBefore; });
            code = program->close();
            // A program that has not ended keeps its readers waiting.
            TerminateProcess(program->handle(), 99);
            if (!CHECK_EQ(readers.garbage.load(), 0L) || !CHECK_EQ(readers.unclean.load(), S_OK))
                std::printf("round %d: readers met %ld wrong names, a failure %#lx\n", round, readers.garbage.load(),
                            static_cast<unsigned long>(readers.unclean.load()));
        }
        if (CHECK_EQ(code, DWORD(0)))
            ++exitedWithZero;
        else
            std::printf("round %d: closed after %ld reads, exit code %#lx\n", round, readsBefore,
                        static_cast<unsigned long>(code));
    }
    std::printf("%-58s %d of %d exit 0\n", "close while 3 readers read", exitedWithZero, rounds);
}

std::wstring primi;

} // namespace

TEST_CASE("window messages and accessibility calls from other programs")
{
    std::unique_ptr<Program> program = startWithLines(primi);
    REQUIRE(program->running());
    REQUIRE_EQ(program->lineCount(), storedLines);
    checkUndamaged(program, primi, "as started");
    testMessages(program, primi);
    testAccessibleCalls(program, primi);
    testNullPointers(program, primi);
    CHECK_EQ(program->close(), DWORD(0));
}

TEST_CASE("the window closed while screen readers read the list") { testCloseWhileReading(primi, 12); }

int wmain(int argc, wchar_t *argv[])
{
    if (argc < 2) {
        std::printf("usage: tst_hostile PRIMI.EXE [SEED] [DOCTEST OPTIONS]\n");
        return 2;
    }
    primi = argv[1];
    const bool seeded = argc >= 3 && argv[2][0] != L'-';
    const auto seed = seeded ? std::uint32_t(std::wcstoul(argv[2], nullptr, 10))
                             : std::uint32_t(std::random_device()() ^ GetTickCount());
    randomness.seed(seed);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("seed %lu\n", static_cast<unsigned long>(seed));
    fillWithGarbage();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = runCases(argc, argv, seeded ? 3 : 2);
    CoUninitialize();
    if (result != 0)
        std::printf("FAIL with seed %lu (replay: tst_hostile PRIMI.EXE %lu)\n", static_cast<unsigned long>(seed),
                    static_cast<unsigned long>(seed));
    return result;
}
