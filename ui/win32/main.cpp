#include "primi.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    // Every library loaded from now on comes from the system folder, never from
    // the program's own folder or the current one. Looked up, not imported, so that
    // Windows before 8 without its 2011 loader update still starts the program.
    using SetDirectories = decltype(&SetDefaultDllDirectories);
    if (auto setDirectories = reinterpret_cast<SetDirectories>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"))))
        setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    TForm1 window;
    if (!window.create(instance))
        return 1;
    Form1 = &window;
    ShowWindow(window.handle(), show);
    return runMessageLoop(window.handle());
}
