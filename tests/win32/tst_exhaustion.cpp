// Runs primi.exe out of memory for real: once it holds two presses' lines, this
// program reserves all the address space the process has left, from outside, so
// that a press meets a genuine allocation failure. The program must say so in
// its message box, keep every line stored before the refused one, work again
// once the memory is given back, and exit 0.
// usage: tst_exhaustion PRIMI.EXE [DOCTEST OPTIONS]
#include "cases.h"
#include "known_primes.h"
#include "outside.h"

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// All the address space another process has left, reserved while this object
// lives, the largest blocks first: a size that no longer fits anywhere is
// halved, down to the smallest block the system hands out.
class ReservedAddressSpace {
public:
    explicit ReservedAddressSpace(HANDLE process) : process(process)
    {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        for (SIZE_T size = SIZE_T(1) << 30; size >= system.dwAllocationGranularity;) {
            if (void *block = VirtualAllocEx(process, nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) {
                blocks.push_back(block);
                bytes += size;
            } else {
                size /= 2;
            }
        }
    }
    ReservedAddressSpace(const ReservedAddressSpace &) = delete;
    ReservedAddressSpace &operator=(const ReservedAddressSpace &) = delete;
    ~ReservedAddressSpace()
    {
        for (void *block : blocks)
            VirtualFreeEx(process, block, 0, MEM_RELEASE);
    }

    std::size_t bytes = 0;

private:
    HANDLE process;
    std::vector<void *> blocks;
};

// Whether the rows first..end-1, as a screen reader reads them, are the primes
// over and over, a press's first line at row pressStart.
bool primesRepeated(const AccessibleList &list, long first, long end, long pressStart = 0)
{
    const long perPress = long(knownPrimes.size());
    for (long row = first; row < end; ++row) {
        const std::string line = list.name(row + 1);
        if (line != knownPrimes[std::size_t((row - pressStart) % perPress)]) {
            std::printf("line %ld is \"%s\"\n", row + 1, line.c_str());
            return false;
        }
    }
    return true;
}

void testExhaustion(const Program &program)
{
    const int perPress = int(knownPrimes.size());
    for (int press = 1; press <= 2; ++press) {
        program.press();
        CHECK(waitFor([&] { return program.lineCount() == press * perPress; }));
    }

    int refusedAt = 0;
    {
        const ReservedAddressSpace reserved(program.handle());
        std::printf("reserved %lu MB of the program's address space\n", static_cast<unsigned long>(reserved.bytes >> 20));
        // The heap still has room in what it had reserved before: the list fills it
        // press by press until an allocation fails. A million lines is far past that.
        HWND box = nullptr;
        for (int press = 0; press < 6000 && !box; ++press) {
            const int before = program.lineCount();
            program.press();
            if (!CHECK(waitFor([&] {
                    return program.lineCount() == before + perPress || FindWindowW(L"#32770", L"primi");
                })))
                return;
            if (FindWindowW(L"#32770", L"primi"))
                box = waitForMessageBox(program);
        }
        if (!CHECK(box))
            return;
        const std::wstring message = messageOf(box);
        if (!CHECK(message == L"Unable to insert a line"))
            std::printf("the message box says \"%ls\"\n", message.c_str());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        CHECK(waitFor([&] { return !IsWindow(box); }));
        CHECK(program.running());
        refusedAt = program.lineCount() + 1;
        std::printf("line %d refused\n", refusedAt);
    }

    // The lines before the refused one, read once the memory is back: a screen
    // reader takes a while over each, so the first press and the last two.
    const long kept = refusedAt - 1;
    CHECK(kept >= 2 * perPress);
    {
        const AccessibleList list(program.list());
        CHECK_EQ(list.childCount(), kept);
        CHECK(primesRepeated(list, 0, perPress));
        CHECK(primesRepeated(list, kept - 2 * perPress, kept));
    }

    program.press();
    CHECK(waitFor([&] { return program.lineCount() == kept + perPress; }));
    const AccessibleList list(program.list());
    CHECK_EQ(list.childCount(), kept + perPress);
    CHECK(primesRepeated(list, kept - perPress, kept));
    CHECK(primesRepeated(list, kept, kept + perPress, kept));
}

std::wstring primi;

} // namespace

TEST_CASE("a press that meets the end of the address space")
{
    Program program(primi);
    REQUIRE(program.running());
    testExhaustion(program);
    CHECK_EQ(program.close(), DWORD(0));
}

int wmain(int argc, wchar_t *argv[])
{
    if (argc < 2) {
        std::printf("usage: tst_exhaustion PRIMI.EXE [DOCTEST OPTIONS]\n");
        return 2;
    }
    primi = argv[1];
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = runCases(argc, argv, 2);
    CoUninitialize();
    return result;
}
