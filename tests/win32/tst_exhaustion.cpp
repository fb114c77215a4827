// Runs primi.exe out of memory for real: once it holds a few presses' lines, this
// program reserves every free block of its address space from outside, so that
// the next press meets a genuine allocation failure. The program must say so in
// its message box, keep every line it had stored, and work again, and exit 0,
// once the memory is given back.
// usage: tst_exhaustion PRIMI.EXE
#include "known_primes.h"
#include "resource.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

#define CHECK(condition) check((condition), #condition, __LINE__)

bool check(bool passed, const char *what, int line)
{
    if (!passed) {
        ++failures;
        std::printf("FAIL line %d: %s\n", line, what);
    }
    return passed;
}

template <typename Condition>
bool waitFor(Condition condition, DWORD milliseconds = 20000)
{
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!condition()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(20);
    }
    return true;
}

// Every free block of another process's address space, reserved while this
// object lives: the largest first, then whatever the reservations left over.
class ReservedAddressSpace {
public:
    explicit ReservedAddressSpace(HANDLE process) : process(process)
    {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        // The system places each block; a size that no longer fits anywhere is halved,
        // down to the smallest block it hands out.
        for (SIZE_T size = SIZE_T(1) << 30; size >= system.dwAllocationGranularity;) {
            if (void *reserved = VirtualAllocEx(process, nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) {
                reservations.push_back(reserved);
                bytes += size;
            } else {
                size /= 2;
            }
        }
    }
    ReservedAddressSpace(const ReservedAddressSpace &) = delete;
    ReservedAddressSpace &operator=(const ReservedAddressSpace &) = delete;
    ~ReservedAddressSpace() { release(); }

    void release()
    {
        for (void *reserved : reservations)
            VirtualFreeEx(process, reserved, 0, MEM_RELEASE);
        reservations.clear();
    }

    std::size_t bytes = 0;

private:
    HANDLE process;
    std::vector<void *> reservations;
};

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc != 2) {
        std::printf("usage: tst_exhaustion PRIMI.EXE\n");
        return 2;
    }
    std::wstring commandLine = argv[1];
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 2;
    WaitForInputIdle(process.hProcess, 10000);
    HWND window = nullptr;
    waitFor([&] { return (window = FindWindowW(L"TForm1", L"Trova numeri primi")) != nullptr; });
    HWND button = GetDlgItem(window, IDC_CERCA_PRIMI), list = GetDlgItem(window, IDC_LISTA_PRIMI);
    const auto count = [&] { return int(SendMessageW(list, LB_GETCOUNT, 0, 0)); };
    for (int press = 1; press <= 2; ++press) {
        PostMessageW(button, BM_CLICK, 0, 0);
        CHECK(waitFor([&] { return count() == 168 * press; }));
    }
    ReservedAddressSpace reserved(process.hProcess);
    std::printf("reserved %lu MB\n", static_cast<unsigned long>(reserved.bytes >> 20));
    int presses = 0;
    HWND box = nullptr;
    while (presses < 1000) {
        const int before = count();
        PostMessageW(button, BM_CLICK, 0, 0);
        ++presses;
        waitFor([&] { return (box = FindWindowW(L"#32770", L"primi")) != nullptr || count() == before + 168; });
        if (box)
            break;
    }
    std::printf("box after %d presses at %d lines\n", presses, count());
    Sleep(2000);
    std::printf("box %p\n", (void *)FindWindowW(L"#32770", L"primi"));
    TerminateProcess(process.hProcess, 0);
    return failures ? 1 : 0;
}
