// The program as it ships, but with its list holding the given lines, in order,
// before its window first shows, in place of a press's.
// usage: words_primi LINE...
#include "primi.h"

#include <shellapi.h>

#include <string>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    TForm1 window;
    if (!window.create(instance))
        return 1;
    Form1 = &window;
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; i < argc; ++i) {
        std::string line(std::size_t(WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr)),
                         '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, line.data(), int(line.size()), nullptr, nullptr);
        line.pop_back(); // the terminator
        window.Lista_primi.append(line);
    }
    LocalFree(argv);
    window.Lista_primi.showAppendedLines();
    ShowWindow(window.handle(), show);
    return runMessageLoop(window.handle());
}
