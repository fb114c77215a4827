// Tests primi.exe's icons: the pictures drawn for the small sizes, each shown
// at its own size pixel for pixel as Windows picks it from the file, the 16-colour
// image where colours are few, and the window's own small and big icons at the
// density it starts at and after a density change, with the icons they
// replace destroyed.
// usage: tst_icons PRIMI.EXE ICON_READER.DLL DPI [DOCTEST OPTIONS]
// DPI is the screen density to start the program at; it is set for the user
// while the tests run.
#include "cases.h"
#include "icon_reader.h"
#include "outside.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The pictures as drawn, in XPM, which is C.
#include "primi-16.xpm"
#include "primi-24.xpm"
#include "primi-48.xpm"
#include "primi.xpm"

namespace {

std::wstring primiExe, iconReader, testProgram;
int dpi = 96;

// A picture as an icon shows it: one 0xAARRGGBB value a pixel, from the top
// left, a transparent pixel 0.
struct Picture {
    int size = 0;
    std::vector<DWORD> pixels;
};

Picture pictureOf(const char *const *xpm)
{
    int width = 0, height = 0, count = 0, characters = 0;
    if (std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &count, &characters) != 4)
        return {};
    std::map<std::string, DWORD> colours;
    for (int i = 1; i <= count; ++i) {
        const std::string line = xpm[i];
        const std::string value = line.substr(line.rfind(' ') + 1);
        colours[line.substr(0, std::size_t(characters))] =
            value == "None" ? 0 : 0xFF000000 | DWORD(std::stoul(value.substr(1), nullptr, 16));
    }
    Picture picture{width, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.push_back(colours[std::string(xpm[1 + count + y] + x * characters, std::size_t(characters))]);
    return picture;
}

// An icon's pixels as the icon shows them, in the same form; empty if it is
// not an icon of that size.
std::vector<DWORD> pixelsOf(HICON icon, int size)
{
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return {};
    const std::size_t count = std::size_t(size) * std::size_t(size);
    std::vector<DWORD> colour(count), mask(count);
    BITMAPINFO header{};
    header.bmiHeader = {sizeof header.bmiHeader, size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(nullptr);
    BITMAP bitmap{};
    const bool read = info.hbmColor && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) && bitmap.bmWidth == size
                      && bitmap.bmHeight == size
                      && GetDIBits(screen, info.hbmColor, 0, UINT(size), colour.data(), &header, DIB_RGB_COLORS) == size
                      && GetDIBits(screen, info.hbmMask, 0, UINT(size), mask.data(), &header, DIB_RGB_COLORS) == size;
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    if (!read)
        return {};
    // An image without alpha is opaque where its mask is clear.
    bool alpha = false;
    for (DWORD pixel : colour)
        alpha = alpha || (pixel >> 24) != 0;
    std::vector<DWORD> pixels(count);
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = (mask[i] & 0xFFFFFF) ? 0 : alpha ? colour[i] : colour[i] | 0xFF000000;
    return pixels;
}

// The icon's pixels are the picture's, or the test says how many are not.
void checkDrawn(HICON icon, const Picture &drawn)
{
    const std::vector<DWORD> shown = pixelsOf(icon, drawn.size);
    if (!CHECK(shown == drawn.pixels)) {
        std::size_t differing = 0;
        for (std::size_t i = 0; i < shown.size() && i < drawn.pixels.size(); ++i)
            differing += shown[i] != drawn.pixels[i];
        std::printf("the icon of %d x %d differs from its picture in %zu of %zu pixels\n", drawn.size, drawn.size,
                    shown.empty() ? drawn.pixels.size() : differing, drawn.pixels.size());
    }
}

std::string_view resource(HMODULE module, const wchar_t *name, const wchar_t *type)
{
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto *bytes = static_cast<const char *>(loaded ? LockResource(loaded) : nullptr);
    return bytes ? std::string_view(bytes, SizeofResource(module, found)) : std::string_view();
}

// The screen takes the density of the registry when the display settings are
// applied, by a process that starts after the registry has it (as in tst_primi).
void changeScreenDensity(int density)
{
    HKEY desktop;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_SET_VALUE, &desktop) == ERROR_SUCCESS) {
        const DWORD value = DWORD(density);
        RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
        RegCloseKey(desktop);
    }
    runToEnd(L"\"" + testProgram + L"\" apply-display-settings");
}

// The density of a window as the system has it.
int densityOf(HWND window)
{
    using ForWindow = decltype(&GetDpiForWindow);
    static const auto forWindow = reinterpret_cast<ForWindow>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return forWindow ? int(forWindow(window)) : 0;
}

// The message that the window has moved to a screen of a density, with the
// place Windows suggests there (the window at its size at that density, with
// the frame it has now), in the program's own memory as Windows gives it.
void sendDensityChange(const Program &program, int density)
{
    RECT frame, client;
    GetWindowRect(program.window, &frame);
    GetClientRect(program.window, &client);
    const RECT suggested{40, 30, 40 + MulDiv(336, density, 96) + (frame.right - frame.left - client.right),
                         30 + MulDiv(289, density, 96) + (frame.bottom - frame.top - client.bottom)};
    void *remote = VirtualAllocEx(program.handle(), nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
    if (!CHECK((remote && WriteProcessMemory(program.handle(), remote, &suggested, sizeof suggested, nullptr))))
        return;
    SendMessageW(program.window, WM_DPICHANGED, MAKEWPARAM(density, density), reinterpret_cast<LPARAM>(remote));
    VirtualFreeEx(program.handle(), remote, 0, MEM_RELEASE);
}

// Reads the window's icons inside the program: icon_reader.dll loaded there
// by a thread started at LoadLibraryW, its readIcons run in another.
class IconReader {
public:
    IconReader(HANDLE process, const std::wstring &library) : process(process)
    {
        HMODULE here = LoadLibraryW(library.c_str());
        const auto readHere = reinterpret_cast<const char *>(here ? GetProcAddress(here, "readIcons") : nullptr);
        const auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
        void *path = copyIn(library.c_str(), (library.size() + 1) * sizeof(wchar_t));
        // A 32-bit module's handle is its address, which is the thread's exit code.
        const DWORD there = path ? run(loadLibrary, path) : 0;
        if (path)
            VirtualFreeEx(process, path, 0, MEM_RELEASE);
        if (there && readHere)
            readIcons = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(
                reinterpret_cast<UINT_PTR>(readHere) - reinterpret_cast<UINT_PTR>(here) + there));
    }

    bool loaded() const { return readIcons != nullptr; }

    // The window's icons now, and whether those it had before are still icons.
    WindowIcons read(HWND window, const WindowIcons &before = {}) const
    {
        WindowIcons icons{window, {{before.icons[0].handle, FALSE, nullptr, 0, 0},
                                   {before.icons[1].handle, FALSE, nullptr, 0, 0}}};
        void *remote = copyIn(&icons, sizeof icons);
        if (remote && run(readIcons, remote) == 1)
            ReadProcessMemory(process, remote, &icons, sizeof icons, nullptr);
        if (remote)
            VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        return icons;
    }

private:
    void *copyIn(const void *data, std::size_t size) const
    {
        void *remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (remote && !WriteProcessMemory(process, remote, data, size, nullptr)) {
            VirtualFreeEx(process, remote, 0, MEM_RELEASE);
            return nullptr;
        }
        return remote;
    }

    // Runs a routine in a thread of the program, and returns its exit code; 0
    // if it has not ended within seconds.
    DWORD run(LPTHREAD_START_ROUTINE routine, void *argument) const
    {
        HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine, argument, 0, nullptr);
        DWORD code = 0;
        if (thread) {
            if (WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0)
                GetExitCodeThread(thread, &code);
            CloseHandle(thread);
        }
        return code;
    }

    HANDLE process;
    LPTHREAD_START_ROUTINE readIcons = nullptr;
};

// The title bar's and the task bar's icons at a density are the designed 16
// and 32 pixels, scaled.
void checkSizes(const WindowIcons &icons, int density)
{
    const char *const names[] = {"small", "big"};
    const int designed[] = {16, 32};
    for (int i = 0; i < 2; ++i) {
        INFO("the ", names[i], " icon at ", density, " dpi");
        const LONG size = MulDiv(designed[i], density, 96);
        CHECK(icons.icons[i].handle);
        CHECK_EQ(icons.icons[i].width, size);
        CHECK_EQ(icons.icons[i].height, size);
    }
}

} // namespace

TEST_CASE("the drawn pictures, as Windows picks them from the file")
{
    HMODULE module = LoadLibraryExW(primiExe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    REQUIRE(module);
    // Each at its own size, in true colour on this true-colour screen.
    for (const char *const *xpm : {primi_16, primi_24, primi, primi_48}) {
        const Picture drawn = pictureOf(xpm);
        INFO("the icon of ", drawn.size, " x ", drawn.size);
        auto *icon = static_cast<HICON>(LoadImageW(module, L"MAINICON", IMAGE_ICON, drawn.size, drawn.size, 0));
        checkDrawn(icon, drawn);
        DestroyIcon(icon);
    }
    // The 32 x 32 picture in its own 16 colours too: the image that Windows
    // picks where colours are fewest.
    const std::string_view group = resource(module, L"MAINICON", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    auto *directory = reinterpret_cast<BYTE *>(const_cast<char *>(group.data()));
    const int id = directory ? LookupIconIdFromDirectoryEx(directory, TRUE, 32, 32, LR_MONOCHROME) : 0;
    const std::string_view image = resource(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)); // RT_ICON
    if (CHECK(image.size() > sizeof(BITMAPINFOHEADER))) {
        CHECK_EQ(reinterpret_cast<const BITMAPINFOHEADER *>(image.data())->biBitCount, 4);
        auto *bits = reinterpret_cast<BYTE *>(const_cast<char *>(image.data()));
        HICON icon = CreateIconFromResourceEx(bits, DWORD(image.size()), TRUE, 0x00030000, 32, 32, 0);
        checkDrawn(icon, pictureOf(primi));
        DestroyIcon(icon);
    }
    FreeLibrary(module);
}

// Where the system changes the window's density (Windows, and Wine 10 when the
// display settings give the screen another), the icons follow it there and
// back; where it keeps the window's density, the message with the window's own
// density lays the window out anew all the same, icons and all.
TEST_CASE("the window's icons at its density")
{
    Program program(primiExe);
    REQUIRE(program.running());
    const IconReader reader(program.handle(), iconReader);
    REQUIRE(reader.loaded());
    WindowIcons icons = reader.read(program.window);
    checkSizes(icons, dpi);

    const int other = dpi == 144 ? 192 : 144;
    changeScreenDensity(other);
    std::vector<int> changes{other, dpi};
    if (densityOf(program.window) != other) {
        std::printf("the system does not give the window %d dpi: no real density change to test; the window's "
                    "own density, %d dpi, is sent\n",
                    other, dpi);
        changes = {dpi};
    }
    for (int density : changes) {
        INFO("after a change to ", density, " dpi");
        if (density == dpi)
            changeScreenDensity(dpi);
        sendDensityChange(program, density);
        const WindowIcons now = reader.read(program.window, icons);
        checkSizes(now, density);
        // No icon is left behind: those it replaced are gone.
        CHECK(!now.icons[0].previousValid);
        CHECK(!now.icons[1].previousValid);
        icons = now;
    }
    CHECK_EQ(program.close(), DWORD(0));
}

// Runs this test program again with the screen at the density it is to test,
// so that it sees the program's window as the program does, and returns its
// exit code. The copy is marked so that it never starts another one.
int runAgainAtDensity()
{
    SetEnvironmentVariableW(L"TST_ICONS_RESTARTED", L"1");
    changeScreenDensity(dpi);
    const int code = runToEnd(GetCommandLineW());
    changeScreenDensity(96);
    return code;
}

int wmain(int argc, wchar_t *argv[])
{
    testProgram.resize(MAX_PATH);
    testProgram.resize(GetModuleFileNameW(nullptr, testProgram.data(), MAX_PATH));
    // Coordinates and densities as the program has them; only an aware
    // process is told the screen's real density.
    SetProcessDPIAware();
    if (argc == 2 && std::wstring(argv[1]) == L"apply-display-settings") {
        ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
        return 0;
    }
    if (argc < 4) {
        std::printf("usage: tst_icons PRIMI.EXE ICON_READER.DLL DPI [DOCTEST OPTIONS]\n");
        return 2;
    }
    primiExe = argv[1];
    iconReader = argv[2];
    dpi = std::wcstol(argv[3], nullptr, 10);
    // A Wine process takes the density at its start.
    HDC screen = GetDC(nullptr);
    const int startDensity = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const bool restarted = GetEnvironmentVariableW(L"TST_ICONS_RESTARTED", nullptr, 0) != 0;
    if (startDensity != dpi && restarted) {
        std::printf("started again to run at %d dpi, the screen has %d dpi\n", dpi, startDensity);
        return 2;
    }
    if (startDensity != dpi)
        return runAgainAtDensity();
    return runCases(argc, argv, 4);
}
