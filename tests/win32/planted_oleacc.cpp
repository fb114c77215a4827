// A stand-in for the accessibility library, as a planted copy beside a program
// would be: when a process loads it, it leaves the file "loaded" in its folder.
#include <windows.h>

#include <string>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(self, path, MAX_PATH);
        std::wstring marker = path;
        marker.replace(marker.find_last_of(L'\\') + 1, std::wstring::npos, L"loaded");
        CloseHandle(CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    return TRUE;
}
