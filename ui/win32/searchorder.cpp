// The program's own folder leaves the library search order before any code of
// the program or its runtime runs: the loader calls the image's TLS callbacks
// before the C runtime's start-up, whose constructors load libraries already
// (the stack protector seeds its guard through the crypto provider).
#include <windows.h>

namespace {

void NTAPI restrictLibrarySearch(PVOID, DWORD reason, PVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return;
    // Every library loaded from now on, and every library those load, comes
    // from the system folder. Looked up, not imported, so that Windows before 8
    // without its 2011 loader update still starts the program; there only the
    // current folder can leave the order, and the program names its own
    // libraries by their full path in the system folder.
    using SetDirectories = decltype(&SetDefaultDllDirectories);
    if (auto setDirectories = reinterpret_cast<SetDirectories>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"))))
        setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    else
        SetDllDirectoryW(L"");
}

} // namespace

// Between the C runtime's first (.CRT$XLA) and its own callback (.CRT$XLC).
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK primiRestrictLibrarySearch =
    restrictLibrarySearch;
