// Tests primi.exe from the outside, as Windows lets another program see it: its
// file and resources, its window and controls, presses and what the list shows
// to a screen reader, the list's keys, mouse and scroll bar, the window's fixed
// size, the refusal of a line, and its exit code.
// usage: tst_primi PRIMI.EXE REFUSING_PRIMI.EXE DPI MODE [PLANTED.DLL LOADS_BY_NAME.EXE] [DOCTEST OPTIONS]
// DPI is the screen density to run at; it is set for the user while the tests run.
// MODE "with-face": all of the above, in a Wine prefix that has the form's bitmap
// face "MS Sans Serif" as Windows has it, and planted libraries beside a copy of
// the program (the two arguments after it); "without-face": the layout, in a
// prefix without it.
#include "cases.h"
#include "known_primes.h"
#include "outside.h"
#include "planted.h"
#include "version.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A rectangle in a failure's message, as its place and size.
template <>
struct doctest::StringMaker<RECT> {
    static String convert(const RECT &rect)
    {
        char text[80];
        std::snprintf(text, sizeof text, "(%ld, %ld, %ld x %ld)", rect.left, rect.top, rect.right - rect.left,
                      rect.bottom - rect.top);
        return text;
    }
};

bool operator==(const RECT &a, const RECT &b) { return EqualRect(&a, &b) != FALSE; }

namespace {

int dpi = 96;
int scaled(int pixels, int density = dpi) { return MulDiv(pixels, density, 96); }
RECT designed(int left, int top, int width, int height, int density = dpi)
{
    return {scaled(left, density), scaled(top, density), scaled(left, density) + scaled(width, density),
            scaled(top, density) + scaled(height, density)};
}

void setScreenDensity(DWORD density)
{
    HKEY desktop;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_SET_VALUE, &desktop) == ERROR_SUCCESS) {
        RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&density), sizeof density);
        RegCloseKey(desktop);
    }
}

// The screen takes the density of the registry when the display settings are
// applied, as Windows' own settings apply a new scale; until then Wine 10 keeps
// the screen at the density it had, and only programs that are not aware of each
// screen's density see the new one. Wine takes it as the applying process saw the
// registry at its start.
void applyDisplaySettings() { ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr); }

// The lines one press appends.
const long perPress = long(knownPrimes.size());

std::vector<std::string> primesTimes(int runs, long firstRunLines = perPress)
{
    std::vector<std::string> lines;
    for (int run = 0; run < runs; ++run)
        for (long i = 0; i < (run == 0 ? firstRunLines : perPress); ++i)
            lines.emplace_back(knownPrimes[std::size_t(i)]);
    return lines;
}

// The bytes of a resource of the file loaded as data; empty if it has none.
std::string_view resource(HMODULE module, const wchar_t *name, const wchar_t *type)
{
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto *bytes = static_cast<const char *>(loaded ? LockResource(loaded) : nullptr);
    return bytes ? std::string_view(bytes, SizeofResource(module, found)) : std::string_view();
}

#pragma pack(push, 2)
struct IconEntry {
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// The main icon has every size Windows asks for, in 32 bits with alpha, and
// the design's own 32 x 32 image in 16 colours as well, and 256 as PNG;
// Windows picks each size's own image (the 16-colour one where colours are
// fewest), and can make an icon of it.
void testIcon(HMODULE module)
{
    const std::string_view group = resource(module, L"MAINICON", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    if (!CHECK(group.size() >= 6))
        return;
    const auto *entries = reinterpret_cast<const IconEntry *>(group.data() + 6);
    const WORD count = *reinterpret_cast<const WORD *>(group.data() + 4);
    struct Expected {
        int size, bits;
    };
    const Expected expected[] = {{16, 32}, {20, 32}, {24, 32}, {32, 4}, {32, 32}, {40, 32}, {48, 32}, {64, 32}, {256, 32}};
    if (!CHECK_EQ(count, std::size(expected)) || !CHECK(group.size() == 6 + count * sizeof(IconEntry)))
        return;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const IconEntry &entry = entries[i];
        const int size = expected[i].size;
        INFO("in the icon of ", size, " x ", size);
        CHECK_EQ(entry.width, size % 256);
        CHECK_EQ(entry.height, size % 256);
        CHECK_EQ(entry.bitCount, expected[i].bits);
        CHECK_EQ(entry.colourCount, expected[i].bits == 4 ? 16 : 0);
        const std::string_view image = resource(module, MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3)); // RT_ICON
        if (!CHECK_EQ(image.size(), entry.bytes))
            continue;
        if (size == 256) {
            CHECK(image.starts_with("\x89PNG\r\n\x1a\n"));
        } else {
            const auto *header = reinterpret_cast<const BITMAPINFOHEADER *>(image.data());
            CHECK_EQ(header->biWidth, size);
            CHECK_EQ(header->biHeight, 2 * size); // the colours and the mask
            CHECK_EQ(header->biBitCount, expected[i].bits);
        }
        const auto *directory = reinterpret_cast<const BYTE *>(group.data());
        const UINT colours = expected[i].bits == 4 ? LR_MONOCHROME : LR_DEFAULTCOLOR;
        CHECK_EQ(LookupIconIdFromDirectoryEx(const_cast<BYTE *>(directory), TRUE, size, size, colours),
                    entry.id);
        auto *bits = reinterpret_cast<BYTE *>(const_cast<char *>(image.data()));
        HICON icon = CreateIconFromResourceEx(bits, DWORD(image.size()), TRUE, 0x00030000, size, size, 0);
        CHECK(icon);
        ICONINFO info{};
        BITMAP colour{};
        if (icon && CHECK(GetIconInfo(icon, &info))) {
            GetObjectW(info.hbmColor, sizeof colour, &colour);
            CHECK_EQ(colour.bmWidth, size);
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
        DestroyIcon(icon);
    }
}

// What Windows reads of the program's manifest: version 6 of the common
// controls, every Windows from Vista to 11 as supported, the user's own rights,
// and per-monitor density awareness (v2, and the older setting for older systems).
void testManifest(std::string_view manifest)
{
    const char *const entries[] = {
        R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
        R"(processorArchitecture="X86" publicKeyToken="6595b64144ccf1df")",
        R"(<supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}"/>)", // Vista
        R"(<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>)", // 7
        R"(<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>)", // 8
        R"(<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>)", // 8.1
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)", // 10 and 11
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
        R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>)",
        R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>)",
    };
    // Compared with its white space made single spaces.
    std::string flat;
    for (char c : manifest)
        if (!std::isspace(static_cast<unsigned char>(c)))
            flat += c;
        else if (!flat.empty() && flat.back() != ' ')
            flat += ' ';
    for (const char *entry : entries)
        if (!CHECK(flat.find(entry) != std::string::npos))
            std::printf("the manifest lacks %s\n", entry);
}

// What Explorer's Details tab and Task Manager read of the file.
void testVersion(const std::wstring &path)
{
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    std::vector<char> info(size);
    if (!CHECK(size > 0) || !CHECK(GetFileVersionInfoW(path.c_str(), 0, size, info.data())))
        return;
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (CHECK((VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed))) {
        const WORD version[] = {PRIMI_VERSION_NUMBERS};
        CHECK_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(version[1], version[0])));
        CHECK_EQ(fixed->dwFileVersionLS, DWORD(MAKELONG(version[3], version[2])));
        CHECK_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        CHECK_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        CHECK_EQ(fixed->dwFileType, DWORD(VFT_APP));
    }
    struct Value {
        const wchar_t *name, *expected;
    };
    const Value values[] = {
        {L"ProductName", L"Trova numeri primi"},
        {L"FileDescription", L"Trova numeri primi"},
        {L"FileVersion", L"" PRIMI_VERSION_TEXT},
        {L"ProductVersion", L"" PRIMI_VERSION_TEXT},
        {L"LegalCopyright", L"" PRIMI_COPYRIGHT},
        {L"OriginalFilename", L"primi.exe"},
        {L"InternalName", L"primi"},
    };
    for (const Value &value : values) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\000004B0\\") + value.name;
        wchar_t *text = nullptr;
        const bool found = VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void **>(&text), &length);
        if (!CHECK((found && text && std::wcscmp(text, value.expected) == 0)))
            std::printf("%ls is \"%ls\"\n", value.name, found && text ? text : L"(none)");
    }
    CHECK(std::wstring(L"" PRIMI_COPYRIGHT).find(L"MIT License") != std::wstring::npos);
}

void testFileAndResources(const std::wstring &path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!CHECK(image.size() > sizeof(IMAGE_DOS_HEADER)))
        return;
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image.data());
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(image.data() + dos->e_lfanew);
    CHECK_EQ(nt->Signature, DWORD(IMAGE_NT_SIGNATURE));
    CHECK_EQ(nt->FileHeader.Machine, WORD(IMAGE_FILE_MACHINE_I386));
    CHECK_EQ(nt->OptionalHeader.Magic, WORD(IMAGE_NT_OPTIONAL_HDR32_MAGIC));
    CHECK_EQ(nt->OptionalHeader.Subsystem, WORD(IMAGE_SUBSYSTEM_WINDOWS_GUI));

    // Every DLL it imports is one of Windows' own.
    const auto *sections = IMAGE_FIRST_SECTION(nt);
    const auto offsetOf = [&](DWORD rva) -> const char * {
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const auto &section = sections[i];
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.Misc.VirtualSize)
                return image.data() + section.PointerToRawData + (rva - section.VirtualAddress);
        }
        return nullptr;
    };
    const DWORD imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (auto *entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(offsetOf(imports)); entry && entry->Name;
         ++entry) {
        std::string dll = offsetOf(entry->Name);
        for (char &c : dll)
            c = char(toupper(c));
        const bool windows = dll == "KERNEL32.DLL" || dll == "USER32.DLL" || dll == "GDI32.DLL"
                             || dll == "ADVAPI32.DLL" || dll == "COMCTL32.DLL" || dll == "MSVCRT.DLL";
        if (!windows)
            std::printf("imports %s\n", dll.c_str());
        CHECK(windows);
    }

    // Hardened: address space layout randomisation (with the relocations it
    // needs), no execution of data, aware of terminal servers, no SEH handlers;
    // stripped, and without a time stamp.
    const WORD hardened = IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE | IMAGE_DLLCHARACTERISTICS_NX_COMPAT
                          | IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE | IMAGE_DLLCHARACTERISTICS_NO_SEH;
    CHECK_EQ(nt->OptionalHeader.DllCharacteristics & hardened, hardened);
    CHECK(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size > 0);
    CHECK(!(nt->FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED));
    CHECK_EQ(nt->FileHeader.PointerToSymbolTable, DWORD(0));
    CHECK_EQ(nt->FileHeader.NumberOfSymbols, DWORD(0));
    CHECK_EQ(nt->FileHeader.TimeDateStamp, DWORD(0));

    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    CHECK(FindResourceW(module, L"TFORM1", MAKEINTRESOURCEW(10)));     // RT_RCDATA
    testManifest(resource(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))); // RT_MANIFEST
    testIcon(module);
    FreeLibrary(module);
    testVersion(path);
}

struct Text {
    SIZE extent;
    TEXTMETRICW metrics;
    wchar_t face[LF_FACESIZE];
};

// The face of the form's text at a density: the design's bitmap face at 96 dpi
// on a screen of 96 dpi, where it has its strikes, and elsewhere a scalable one
// that Windows has everywhere.
const wchar_t *formFace(int density) { return density == 96 && dpi == 96 ? L"MS Sans Serif" : L"Tahoma"; }

// How this Wine prefix renders the form's request for text at a density.
Text measure(int characterHeight, const wchar_t *text, int density = dpi)
{
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontW(-scaled(characterHeight, density), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, formFace(density));
    HGDIOBJ previous = SelectObject(dc, font);
    Text measured{};
    GetTextExtentPoint32W(dc, text, int(std::wcslen(text)), &measured.extent);
    GetTextMetricsW(dc, &measured.metrics);
    GetTextFaceW(dc, LF_FACESIZE, measured.face);
    SelectObject(dc, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return measured;
}

// The label shows its whole caption: once painted, its pixels are those of the
// caption drawn alone, in the form's font at the density, as a static control
// draws it, in a place wide enough for all of it.
void checkLabelPainted(HWND label, int density)
{
    RECT place;
    GetClientRect(label, &place);
    const int width = place.right, height = place.bottom;
    const Canvas canvas(width, height);
    HFONT font = CreateFontW(-scaled(11, density), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             formFace(density));
    HGDIOBJ previousFont = SelectObject(canvas.dc(), font);
    FillRect(canvas.dc(), &place, GetSysColorBrush(COLOR_BTNFACE));
    SetTextColor(canvas.dc(), GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(canvas.dc(), GetSysColor(COLOR_BTNFACE));
    RECT wide{0, 0, 4 * width, height};
    DrawTextW(canvas.dc(), L"Numeri primi:", -1, &wide, DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK);
    const std::vector<DWORD> expected = canvas.pixels();
    SelectObject(canvas.dc(), previousFont);
    DeleteObject(font);
    if (!CHECK(waitFor([&] { return pixelsOf(label, place) == expected; }, 5000))) {
        const std::vector<DWORD> painted = pixelsOf(label, place);
        std::printf("at %d dpi the label does not show its whole caption (%d x %d):\n", density, width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
                std::printf("%c", painted[at] == expected[at] ? (expected[at] == expected[0] ? '.' : '#') : 'X');
            }
            std::printf("\n");
        }
    }
}

// The window and its controls where the design puts them at a density, the
// label as large as its caption in the form's font, and that text in scale:
// the design's bitmap face at 96 dpi (with the face, the designed 60 x 13), and
// elsewhere a scalable face at the density's own character height.
void checkLayout(const Program &program, int density, bool withFace)
{
    INFO("in the layout at ", density, " dpi");
    CHECK_MESSAGE(clientRect(program.window) == designed(0, 0, 336, 289, density), "client area");
    HWND button = program.control(IDC_CERCA_PRIMI), list = program.list(), label = program.control(IDC_LABEL1);
    CHECK_MESSAGE(placeInParent(button) == designed(32, 32, 113, 33, density), "button");
    CHECK_MESSAGE(placeInParent(list) == designed(176, 32, 129, 225, density), "list");
    CHECK_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), LRESULT(scaled(16, density)));

    const Text caption = measure(11, L"Numeri primi:", density);
    const RECT labelPlace = placeInParent(label);
    // As large as the caption, and wider by a quarter of its height, for the
    // pixels that painted text reaches past its measured extent.
    const LONG margin = (caption.extent.cy + 3) / 4;
    const RECT captionPlace{scaled(176, density), scaled(16, density),
                            scaled(176, density) + caption.extent.cx + margin, scaled(16, density) + caption.extent.cy};
    CHECK_MESSAGE(labelPlace == captionPlace, "label");
    checkLabelPainted(label, density);
    const bool rasterFace = !(caption.metrics.tmPitchAndFamily & TMPF_VECTOR);
    if (density == 96 && dpi == 96) {
        // A fresh prefix lacks the face under Wine 8; Wine 10 has it from its own fonts.
        const bool designFace = rasterFace && std::wcscmp(caption.face, L"MS Sans Serif") == 0;
        if (!CHECK((designFace || !withFace)) || !withFace)
            std::printf("the form's font renders as \"%ls\"\n", caption.face);
        if (designFace) {
            const RECT designedPlace{176, 16, 176 + 60 + 4, 16 + 13};
            CHECK_MESSAGE(labelPlace == designedPlace, "label in the design's face");
            CHECK_EQ(caption.metrics.tmHeight, 13L);
            CHECK_EQ(measure(13, L"997", density).metrics.tmHeight, 16L);
        }
    } else {
        if (!CHECK((!rasterFace && std::wcscmp(caption.face, formFace(density)) == 0)))
            std::printf("the form's font renders as \"%ls\"\n", caption.face);
        CHECK_EQ(caption.metrics.tmHeight - caption.metrics.tmInternalLeading, LONG(scaled(11, density)));
        CHECK(labelPlace.bottom - labelPlace.top >= scaled(13, density));
        CHECK_EQ(measure(13, L"997", density).metrics.tmHeight
                        - measure(13, L"997", density).metrics.tmInternalLeading,
                    LONG(scaled(13, density)));
    }
    std::printf("at %d dpi the form's text has a cell height of %ld (in \"%ls\")\n", density,
                labelPlace.bottom - labelPlace.top, caption.face);
}

void testWindowAndControls(const Program &program, bool withFace)
{
    const LONG style = GetWindowLongW(program.window, GWL_STYLE);
    CHECK(!(style & WS_THICKFRAME));
    CHECK(!(style & WS_MAXIMIZEBOX));
    CHECK((style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)) == (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));

    RECT frame;
    GetWindowRect(program.window, &frame);
    CHECK_EQ(frame.left, 215);
    CHECK_EQ(frame.top, 145);

    HWND button = program.control(IDC_CERCA_PRIMI), list = program.list(), label = program.control(IDC_LABEL1);
    CHECK(className(button) == L"Button");
    CHECK(className(list) == L"ListBox");
    CHECK(className(label) == L"Static");
    checkLayout(program, dpi, withFace);

    const LONG listStyle = GetWindowLongW(list, GWL_STYLE);
    CHECK(!(listStyle & (LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL)));
    CHECK_EQ(program.lineCount(), 0);
    // The accessibility library, which would slow the start, comes only when a reader asks.
    CHECK(program.modulePath(L"\\oleacc.dll").empty());
    const AccessibleList reader(list);
    CHECK(reader.valid());
    CHECK(!program.modulePath(L"\\oleacc.dll").empty());
    CHECK_EQ(reader.role(CHILDID_SELF), long(ROLE_SYSTEM_LIST));
    // Named by its label, as a reader names a list box.
    CHECK(reader.name(CHILDID_SELF) == "Numeri primi:");
    CHECK_EQ(reader.childCount(), 0L);
    CHECK_EQ(reader.selection(), -1L);

    CHECK(GetNextDlgTabItem(program.window, button, FALSE) == list);
    CHECK(GetNextDlgTabItem(program.window, list, FALSE) == button);
    CHECK(!(GetWindowLongW(label, GWL_STYLE) & WS_TABSTOP));
    CHECK(program.focus() == button);
}

// A press tells a screen reader of each line it adds, one creation event a
// line, as a stock list box does; heard before the selection that follows it.
void checkPressAnnounced(const Program &program)
{
    HWND list = program.list();
    WinEvents events(program.handle(), EVENT_OBJECT_CREATE, EVENT_OBJECT_SELECTION);
    CHECK(events.valid());
    const long before = program.lineCount();
    program.press();
    CHECK(waitFor([&] { return program.lineCount() == before + perPress; }));
    SendMessageW(list, LB_SETCURSEL, WPARAM(before), 0);
    const WinEvents::Heard selected{EVENT_OBJECT_SELECTION, list, OBJID_CLIENT, before + 1};
    CHECK(waitFor([&] { return events.has(selected); }));
    CHECK_EQ(events.countBefore(EVENT_OBJECT_CREATE, selected), std::size_t(perPress));
    for (long line : {before + 1, before + perPress / 2, before + perPress})
        CHECK(events.has({EVENT_OBJECT_CREATE, list, OBJID_CLIENT, line}));
    SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0);
}

void testPresses(const Program &program)
{
    // The manifest brings in version 6 of the common controls, from the side-by-side store.
    const std::wstring commonControls = program.modulePath(L"\\comctl32.dll");
    if (!CHECK(commonControls.find(L"common-controls_6595b64144ccf1df_6.") != std::wstring::npos))
        std::printf("comctl32 loaded from %ls\n", commonControls.c_str());

    // The count changes once per press, so a count of a press's lines is its end.
    checkPressAnnounced(program);
    CHECK(program.lines() == primesTimes(1));
    program.press();
    CHECK(waitFor([&] { return program.lineCount() == 2 * perPress; }));
    CHECK(program.lines() == primesTimes(2));
    // A click leaves the focus on the button, where Enter presses it again.
    CHECK(program.focus() == program.control(IDC_CERCA_PRIMI));
    program.key(VK_RETURN);
    CHECK(waitFor([&] { return program.lineCount() == 504; }));
    CHECK(program.lines() == primesTimes(3));
}

// Input as the mouse gives it, at a point on the screen.
void mouse(DWORD flags, POINT at, LONG wheel = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // Normalised coordinates that map back to exactly this pixel.
    input.mi.dx = LONG((at.x * 65536 + width - 1) / width);
    input.mi.dy = LONG((at.y * 65536 + height - 1) / height);
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    input.mi.mouseData = DWORD(wheel);
    SendInput(1, &input, sizeof input);
}

long topRow(HWND list) { return long(SendMessageW(list, LB_GETTOPINDEX, 0, 0)); }

// The list does what a list box does, from the keyboard, the mouse and the
// wheel, and tells a screen reader which line is selected. The keys were chosen
// for the ends of the list, a page, and typed digits: one that finds its line
// only round from the top, one that finds the next line with the same digit.
void testListLikeAListBox(const Program &program)
{
    HWND list = program.list();
    const AccessibleList reader(list);
    WinEvents events(program.handle());
    CHECK(events.valid());
    program.key(VK_TAB);
    CHECK(waitFor([&] { return program.focus() == list; }));
    // The focus goes to the line with the caret, the first, as a reader hears it.
    long focused = 1;
    CHECK(waitFor([&] { return events.has({EVENT_OBJECT_FOCUS, list, OBJID_CLIENT, focused}); }));
    const long page = clientRect(list).bottom / long(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));

    struct Case {
        UINT key;
        const char *selected;
    };
    const Case cases[] = {
        {VK_HOME, "2"}, {VK_DOWN, "3"}, {VK_END, knownPrimes.back().data()}, {VK_UP, knownPrimes.end()[-2].data()},
        {'2', "2"},     {'2', "23"},    {'9', "97"},     {VK_HOME, "2"},
        {VK_NEXT, nullptr},
    };
    for (const Case &step : cases) {
        const long before = reader.selection();
        events.clear();
        program.key(step.key);
        // A page down moves by a page less one line, as in any list box.
        const std::string expected = step.selected ? step.selected : std::string(knownPrimes[std::size_t(page - 1)]);
        // Every step moves the selection; the wait is for the move.
        if (!CHECK(waitFor([&] { return reader.selection() != before && reader.selection() > 0; }))) {
            std::printf("key %u left the selection at %ld\n", step.key, reader.selection());
            continue;
        }
        const long selected = reader.selection();
        // A reader hears the selection move, and the focus with it.
        if (!CHECK(waitFor([&] { return events.has({EVENT_OBJECT_SELECTION, list, OBJID_CLIENT, selected}); })))
            std::printf("key %u: no selection event for line %ld\n", step.key, selected);
        if (selected != focused
            && !CHECK(waitFor([&] { return events.has({EVENT_OBJECT_FOCUS, list, OBJID_CLIENT, selected}); })))
            std::printf("key %u: no focus event for line %ld\n", step.key, selected);
        focused = selected;
        if (!CHECK(reader.name(selected) == expected))
            std::printf("key %u selected \"%s\", expected \"%s\"\n", step.key, reader.name(selected).c_str(),
                        expected.c_str());
        CHECK_EQ(reader.focus(), selected);
        CHECK_EQ(reader.state(selected), long(STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE
                                                 | STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED));
        CHECK_EQ(reader.role(selected), long(ROLE_SYSTEM_LISTITEM));
    }
    CHECK_EQ(reader.state(reader.selection() + 1), long(STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE));

    // Back on the button, the list's line stays selected but no longer focused.
    program.key(VK_TAB);
    CHECK(waitFor([&] { return program.focus() == program.control(IDC_CERCA_PRIMI); }));
    CHECK_EQ(reader.focus(), -1L);
    CHECK_EQ(reader.state(reader.selection()), long(STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE
                                                       | STATE_SYSTEM_SELECTED));

    // A click on a line selects it; the wheel scrolls the list.
    SendMessageW(list, LB_SETTOPINDEX, 0, 0);
    long left = 0, top = 0, width = 0, height = 0;
    CHECK(SUCCEEDED(reader.get()->accLocation(&left, &top, &width, &height, AccessibleList::id(4))));
    const POINT fourth{left + width / 2, top + height / 2};
    events.clear();
    mouse(0, fourth);
    mouse(MOUSEEVENTF_LEFTDOWN, fourth);
    mouse(MOUSEEVENTF_LEFTUP, fourth);
    CHECK(waitFor([&] { return reader.selection() == 4 && program.capture() == nullptr; }));
    CHECK(reader.name(reader.selection()) == "7");
    CHECK(program.focus() == list);
    CHECK(waitFor([&] { return events.has({EVENT_OBJECT_SELECTION, list, OBJID_CLIENT, 4}); }));
    CHECK(waitFor([&] { return events.has({EVENT_OBJECT_FOCUS, list, OBJID_CLIENT, 4}); }));
    UINT wheelLines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &wheelLines, 0);
    mouse(MOUSEEVENTF_WHEEL, fourth, -WHEEL_DELTA);
    CHECK(waitFor([&] { return topRow(list) != 0; }));
    CHECK_EQ(topRow(list), long(wheelLines));
}

// Drags the list's scroll bar thumb with the mouse from the top of its track,
// where a list scrolled to its first line has it, to a fraction of the track,
// and waits for the list to let the mouse go. The scroll bar stands right of
// the list's client area, an arrow button at each end. The thumb is grabbed at
// `across` its width, so that two drags in a row do not make a double click.
bool dragThumbFromTop(const Program &program, double across, double fraction)
{
    HWND list = program.list();
    RECT client = clientRect(list);
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT *>(&client), 2);
    const LONG x = client.right + LONG(across * GetSystemMetrics(SM_CXVSCROLL));
    const LONG trackTop = client.top + GetSystemMetrics(SM_CYVSCROLL);
    const LONG trackBottom = client.bottom - GetSystemMetrics(SM_CYVSCROLL) - 1;
    // The thumb of a long list has its smallest size, larger than this.
    const LONG intoThumb = 3;
    const POINT grab{x, trackTop + intoThumb};
    const POINT drop{x, trackTop + intoThumb + LONG(fraction * double(trackBottom - trackTop - intoThumb))};
    const long top = topRow(list);
    mouse(0, grab);
    mouse(MOUSEEVENTF_LEFTDOWN, grab);
    if (!waitFor([&] { return program.capture() == list; })) {
        POINT at{};
        GetCursorPos(&at);
        std::printf("the list did not take the mouse at (%ld, %ld); the pointer is at (%ld, %ld) over %ls, "
                    "the capture with %ls, the foreground %ls\n",
                    grab.x, grab.y, at.x, at.y, className(WindowFromPoint(at)).c_str(),
                    className(program.capture()).c_str(), className(GetForegroundWindow()).c_str());
        mouse(MOUSEEVENTF_LEFTUP, grab);
        return false;
    }
    // The list follows the thumb while it is dragged; it is let go once there.
    // The pointer is held at the drop point until the list follows, as a hand
    // holds it: on a busy machine Wine has left the thumb where it was grabbed
    // after a single motion to the drop point.
    const bool followed = waitFor([&] {
        mouse(0, drop);
        return topRow(list) != top;
    });
    if (!followed)
        std::printf("the list did not follow the thumb to (%ld, %ld)\n", drop.x, drop.y);
    mouse(MOUSEEVENTF_LEFTUP, drop);
    return waitFor([&] { return program.capture() == nullptr; }) && followed;
}

// The thumb lands on the line under it in a list longer than the 16 bits of a
// scroll message: the end, and the middle, of a million lines. A screen
// reader's hit test names the line under the point there, and a press there
// is announced as on an empty list.
void testThumb(const std::wstring &refusingPrimi)
{
    const int presses = 6000;
    const long count = perPress * presses;
    Program program(refusingPrimi + L" " + std::to_wstring(count + perPress) + L" " + std::to_wstring(presses));
    if (!CHECK(program.running()))
        return;
    HWND list = program.list();
    CHECK_EQ(program.lineCount(), count);
    const long page = clientRect(list).bottom / long(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    const long lastTop = count - page;

    CHECK(dragThumbFromTop(program, 0.25, 1.0));
    CHECK_EQ(topRow(list), lastTop);
    SendMessageW(list, LB_SETTOPINDEX, 0, 0);
    CHECK(dragThumbFromTop(program, 0.75, 0.5));
    const long middle = topRow(list);
    if (!CHECK((middle > lastTop * 4 / 10 && middle < lastTop * 6 / 10)))
        std::printf("the thumb in the middle left the top line at %ld of %ld\n", middle, count);
    // The lines there are the lines stored, read as a screen reader reads them.
    const AccessibleList reader(list);
    CHECK_EQ(reader.childCount(), count);
    CHECK(reader.name(count) == knownPrimes.back());
    CHECK(reader.name(count - perPress + 1) == knownPrimes.front());

    struct Hit {
        long top, row;
    };
    const long height = long(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    for (const Hit hit : {Hit{65535, 0}, Hit{65536, 0}, Hit{65530, 7}, Hit{lastTop, page - 1}}) {
        SendMessageW(list, LB_SETTOPINDEX, WPARAM(hit.top), 0);
        RECT client = clientRect(list);
        MapWindowPoints(list, nullptr, reinterpret_cast<POINT *>(&client), 2);
        VARIANT child;
        VariantInit(&child);
        const long expected = topRow(list) + hit.row + 1;
        INFO("a hit test at row ", hit.row, " under top line ", topRow(list));
        CHECK(SUCCEEDED(reader.get()->accHitTest(client.left + 4, client.top + hit.row * height + height / 2, &child)));
        CHECK_EQ(child.vt, VT_I4);
        CHECK_EQ(child.lVal, expected);
    }
    checkPressAnnounced(program);
    CHECK_EQ(program.close(), DWORD(0));
}

// The window keeps its size whatever asks it to change: a resize while it shows,
// one while it is minimised (kept for after the restore), and a maximise; it
// still minimises, restores and moves.
void testFixedSize(const Program &program)
{
    const RECT client = designed(0, 0, 336, 289);
    const auto sized = [&] {
        const RECT now = clientRect(program.window);
        return EqualRect(&now, &client) != FALSE;
    };
    const UINT resize = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(program.window, nullptr, 0, 0, 600, 400, resize);
    CHECK_MESSAGE(clientRect(program.window) == client, "client area after a resize");

    PostMessageW(program.window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PostMessageW(program.window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    CHECK(waitFor([&] { return IsIconic(program.window) != FALSE; }));
    CHECK(!IsZoomed(program.window));
    SetWindowPos(program.window, nullptr, 0, 0, 1024, 755, resize);
    PostMessageW(program.window, WM_SYSCOMMAND, SC_RESTORE, 0);
    CHECK(waitFor([&] { return !IsIconic(program.window) && sized(); }));
    CHECK_MESSAGE(clientRect(program.window) == client, "client area after a resize while minimised");

    SetWindowPos(program.window, nullptr, 100, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT moved;
    GetWindowRect(program.window, &moved);
    // The window stands where it was put, as under Windows and Wine 10; Wine 8
    // takes a position that one program gives another's window as at 96 dpi.
    const bool asPut = moved.left == 100 && moved.top == 120;
    const bool asAt96 = moved.left == MulDiv(100, 96, dpi) && moved.top == MulDiv(120, 96, dpi);
    if (!CHECK((asPut || asAt96)))
        std::printf("put at (100, 120), the window stands at (%ld, %ld)\n", moved.left, moved.top);
    CHECK_MESSAGE(clientRect(program.window) == client, "client area after a move");
}

// A message that says that the window has moved to a screen of another
// density, with the place suggested for it, in the program's own memory as
// Windows gives it.
void sendDensityChange(const Program &program, WPARAM densities, const RECT &suggested)
{
    void *remote = VirtualAllocEx(program.handle(), nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
    if (!CHECK((remote && WriteProcessMemory(program.handle(), remote, &suggested, sizeof suggested, nullptr))))
        return;
    SendMessageW(program.window, WM_DPICHANGED, densities, reinterpret_cast<LPARAM>(remote));
    VirtualFreeEx(program.handle(), remote, 0, MEM_RELEASE);
}

// The place Windows suggests for the window at another density: the window
// there, at its size at that density with the frame it has now.
RECT suggestedPlace(const Program &program, int density, LONG left = 40, LONG top = 30)
{
    RECT frame, client;
    GetWindowRect(program.window, &frame);
    GetClientRect(program.window, &client);
    const RECT clientThere = designed(0, 0, 336, 289, density);
    return {left, top, left + clientThere.right + (frame.right - frame.left - client.right),
            top + clientThere.bottom + (frame.bottom - frame.top - client.bottom)};
}

// The density of a window as the system has it.
int densityOf(HWND window)
{
    using ForWindow = decltype(&GetDpiForWindow);
    static const auto forWindow = reinterpret_cast<ForWindow>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return forWindow ? int(forWindow(window)) : 0;
}

std::wstring testProgram;

// The screen takes a density as the display settings give it; applied by a
// process that starts after the registry has it (see applyDisplaySettings).
void changeScreenDensity(int density)
{
    setScreenDensity(DWORD(density));
    runToEnd(L"\"" + testProgram + L"\" apply-display-settings");
}

// The button, the list and the label as the screen shows them.
std::vector<std::vector<DWORD>> controlPixels(const Program &program)
{
    std::vector<std::vector<DWORD>> pixels;
    for (int id : {IDC_CERCA_PRIMI, IDC_LISTA_PRIMI, IDC_LABEL1})
        pixels.push_back(clientPixels(program.control(id)));
    return pixels;
}

// The message from another program, with a density or a place that is not the
// system's, changes nothing: the window keeps its layout at its own density,
// and its place.
void testDensityChangesFromPeers(const Program &program, bool withFace)
{
    for (LPARAM bogus : {LPARAM(0), LPARAM(0x10), LPARAM(0x7FFF0000), LPARAM(-16)}) {
        SendMessageW(program.window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), bogus);
        if (!CHECK(program.running()))
            return;
    }
    RECT before;
    GetWindowRect(program.window, &before);
    const int other = dpi == 144 ? 192 : 144;
    struct Case {
        WPARAM densities;
        RECT suggested;
    };
    const Case cases[] = {
        {MAKEWPARAM(1, 1), suggestedPlace(program, 1)},
        {MAKEWPARAM(65535, 65535), suggestedPlace(program, 65535)},
        {MAKEWPARAM(other, other), suggestedPlace(program, other)},
        {MAKEWPARAM(other, dpi), suggestedPlace(program, dpi)},
        {MAKEWPARAM(dpi, dpi), {40, 30, 50, 58}},
        {MAKEWPARAM(dpi, dpi), suggestedPlace(program, other)},
        {MAKEWPARAM(dpi, dpi), suggestedPlace(program, dpi, 32767, 30)},
    };
    for (const Case &sent : cases) {
        INFO("WM_DPICHANGED ", LOWORD(sent.densities), " x ", HIWORD(sent.densities), " at ", sent.suggested);
        sendDensityChange(program, sent.densities, sent.suggested);
        RECT now;
        GetWindowRect(program.window, &now);
        CHECK_EQ(now, before);
        checkLayout(program, dpi, withFace);
    }
}

// Where the system changes a window's density (Windows, and Wine 10 when the
// display settings give the screen another), the window lays itself out anew
// at the place suggested, and shows exactly what it shows started at that
// density; back at the density it started at, exactly as at start.
void testRealDensityChanges(const std::wstring &primi, bool withFace)
{
    // Read as a program aware of each screen's density reads a window, in the
    // window's own pixels, whatever density this program started at.
    using Awareness = decltype(&SetThreadDpiAwarenessContext);
    const auto setAwareness = reinterpret_cast<Awareness>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
    const DPI_AWARENESS_CONTEXT previous =
        setAwareness ? setAwareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) : nullptr;
    Program program(primi);
    if (!CHECK(program.running()))
        return;
    const std::vector<std::vector<DWORD>> controlsAtStart = controlPixels(program);
    for (int density : {120, 144, 192, dpi}) {
        if (density == dpi && densityOf(program.window) == dpi)
            continue;
        INFO("at ", density, " dpi");
        changeScreenDensity(density);
        if (densityOf(program.window) != density) {
            std::printf("the system keeps the window at %d dpi: no real density change to test\n",
                        densityOf(program.window));
            changeScreenDensity(dpi);
            break;
        }
        // Each control as in the same program started now, where the system
        // starts it at that density.
        std::vector<std::vector<DWORD>> expected = controlsAtStart;
        if (density != dpi) {
            Program there(primi);
            if (!CHECK(there.running()))
                break;
            expected.clear();
            if (clientRect(there.window) == designed(0, 0, 336, 289, density))
                expected = controlPixels(there);
            else
                std::printf("the system starts a program at another density than %d dpi: no picture to compare\n",
                            density);
            CHECK_EQ(there.close(), DWORD(0));
        }
        const RECT suggested = suggestedPlace(program, density);
        sendDensityChange(program, MAKEWPARAM(density, density), suggested);
        RECT frame;
        GetWindowRect(program.window, &frame);
        CHECK_EQ(frame.left, suggested.left);
        CHECK_EQ(frame.top, suggested.top);
        checkLayout(program, density, withFace);
        if (!expected.empty() && !CHECK(waitFor([&] { return controlPixels(program) == expected; }, 5000)))
            std::printf("after the change to %d dpi the controls do not look as started there\n", density);
    }
    // The program still works as at start.
    program.press();
    CHECK(waitFor([&] { return program.lineCount() == perPress; }));
    CHECK_EQ(program.close(), DWORD(0));
    if (setAwareness)
        setAwareness(previous);
}

void testRefusal(const std::wstring &refusingPrimi, long refuseAt)
{
    INFO("refusing line ", refuseAt);
    Program program(refusingPrimi + L" " + std::to_wstring(refuseAt - 1));
    if (!CHECK(program.running()))
        return;
    program.press();
    HWND box = waitForMessageBox(program);
    if (!CHECK(box))
        return;
    const std::wstring message = messageOf(box);
    if (!CHECK(message == L"Unable to insert a line"))
        std::printf("the message box says \"%ls\"\n", message.c_str());
    // Every line before the refused one shows while the box is open.
    CHECK(program.lines() == primesTimes(1, refuseAt - 1));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    CHECK(waitFor([&] { return !IsWindow(box); }));
    CHECK(program.running());
    CHECK(program.lines() == primesTimes(1, refuseAt - 1));
    CHECK_EQ(program.close(), DWORD(0));
}


// No library planted beside the program is ever loaded, not by the program nor
// by its runtime before the program's own code runs, through a whole session:
// start, presses, a screen reader reading the list, the message box of a
// refused line, the close. Wine is told to look for each as Windows does,
// beside the program first; the check that it does is that it then finds every
// planted one for a program that loads them by their bare names.
void testPlantedLibraries(const std::wstring &primi, const std::wstring &refusingPrimi, const std::wstring &planted,
                          const std::wstring &loadsByName)
{
    wchar_t temporary[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temporary);
    const std::wstring folder = temporary + std::wstring(L"primi-planted-") + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring programs[] = {L"primi.exe", L"refusing_primi.exe", L"loads_by_name.exe"};
    CHECK(CopyFileW(primi.c_str(), (folder + L"\\primi.exe").c_str(), FALSE));
    CHECK(CopyFileW(refusingPrimi.c_str(), (folder + L"\\refusing_primi.exe").c_str(), FALSE));
    CHECK(CopyFileW(loadsByName.c_str(), (folder + L"\\loads_by_name.exe").c_str(), FALSE));
    for (const wchar_t *library : plantedLibraries)
        CHECK(CopyFileW(planted.c_str(), (folder + L'\\' + library).c_str(), FALSE));
    const auto loaded = [&] {
        std::vector<std::wstring> names;
        for (const wchar_t *library : plantedLibraries)
            if (DeleteFileW((folder + L'\\' + library + L".loaded").c_str()))
                names.emplace_back(library);
        return names;
    };

    // Wine's own setting for the programs, name=n,b for each library
    // (WINEDLLOVERRIDES only counts where Wine starts).
    const std::wstring settings = L"Software\\Wine\\AppDefaults\\";
    for (const std::wstring &program : programs)
        for (std::wstring library : plantedLibraries) {
            library.resize(library.size() - 4); // without ".dll"
            const wchar_t order[] = L"native,builtin";
            CHECK(RegSetKeyValueW(HKEY_CURRENT_USER, (settings + program + L"\\DllOverrides").c_str(),
                                  library.c_str(), REG_SZ, order, sizeof order)
                  == ERROR_SUCCESS);
        }

    CHECK_EQ(runToEnd(L"\"" + folder + L"\\loads_by_name.exe\""), 0);
    const std::vector<std::wstring> found = loaded();
    if (!CHECK_EQ(found.size(), std::size(plantedLibraries)))
        std::printf("a program that loads the libraries by name loaded %zu planted ones of %zu\n", found.size(),
                    std::size(plantedLibraries));

    {
        Program program(L"\"" + folder + L"\\primi.exe\"");
        if (CHECK(program.running())) {
            program.press();
            CHECK(waitFor([&] { return program.lineCount() == perPress; }));
            CHECK(program.lines() == primesTimes(1));
            const std::wstring accessibility = program.modulePath(L"\\oleacc.dll");
            if (!CHECK(accessibility.find(L"\\system32\\") != std::wstring::npos))
                std::printf("oleacc.dll loaded from %ls\n", accessibility.c_str());
            CHECK_EQ(program.close(), DWORD(0));
        }
    }
    {
        Program program(L"\"" + folder + L"\\refusing_primi.exe\" " + std::to_wstring(perPress / 2));
        if (CHECK(program.running())) {
            program.press();
            HWND box = waitForMessageBox(program);
            CHECK(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            CHECK(waitFor([&] { return !IsWindow(box); }));
            CHECK(program.lines() == primesTimes(1, perPress / 2));
            CHECK_EQ(program.close(), DWORD(0));
        }
    }
    for (const std::wstring &library : loaded()) {
        FAIL_CHECK("a planted library was loaded");
        std::printf("the program loaded the planted %ls\n", library.c_str());
    }

    for (const std::wstring &program : programs) {
        RegDeleteTreeW(HKEY_CURRENT_USER, (settings + program).c_str());
        std::wstring copy = folder;
        copy += L'\\';
        copy += program;
        DeleteFileW(copy.c_str());
    }
    for (const wchar_t *library : plantedLibraries)
        DeleteFileW((folder + L'\\' + library).c_str());
    CHECK(RemoveDirectoryW(folder.c_str()));
}

// Runs this test program again, at the density it is to test, and returns its
// exit code. The copy is marked so that it never starts another one.
int runAgainAtDensity()
{
    SetEnvironmentVariableW(L"TST_PRIMI_RESTARTED", L"1");
    setScreenDensity(dpi);
    const int code = runToEnd(GetCommandLineW());
    setScreenDensity(96);
    applyDisplaySettings();
    return code;
}

bool restarted() { return GetEnvironmentVariableW(L"TST_PRIMI_RESTARTED", nullptr, 0) != 0; }

// The programs under test, and whether the Wine prefix has the form's face.
std::wstring primi, refusingPrimi, planted, loadsByName;
bool withFace = false;

} // namespace

// What needs the form's face runs only in a prefix that has it.
const auto needsTheFace = doctest::test_suite("with the face");

TEST_CASE("the file and its resources" * needsTheFace) { testFileAndResources(primi); }

TEST_CASE("libraries planted beside the program" * needsTheFace)
{
    testPlantedLibraries(primi, refusingPrimi, planted, loadsByName);
}

// The layout in either prefix; with the face, the same window then in use.
TEST_CASE("the window and its controls")
{
    Program program(primi);
    REQUIRE(program.running());
    testWindowAndControls(program, withFace);
    if (withFace) {
        testPresses(program);
        testListLikeAListBox(program);
        testFixedSize(program);
        testDensityChangesFromPeers(program, withFace);
    }
    CHECK_EQ(program.close(), DWORD(0));
}

TEST_CASE("density changes" * needsTheFace) { testRealDensityChanges(primi, withFace); }

TEST_CASE("the thumb of a million lines" * needsTheFace) { testThumb(refusingPrimi); }

TEST_CASE("a refused line" * needsTheFace)
{
    // The first, a middle and the last line of a press.
    for (long refuseAt : {1L, perPress / 2, perPress})
        testRefusal(refusingPrimi, refuseAt);
}

int wmain(int argc, wchar_t *argv[])
{
    testProgram.resize(MAX_PATH);
    testProgram.resize(GetModuleFileNameW(nullptr, testProgram.data(), MAX_PATH));
    if (argc == 2 && std::wstring(argv[1]) == L"apply-display-settings") {
        SetProcessDPIAware();
        applyDisplaySettings();
        return 0;
    }
    const std::wstring mode = argc >= 5 ? argv[4] : L"";
    const int arguments = mode == L"with-face" ? 7 : 5;
    if (argc < arguments || (mode != L"with-face" && mode != L"without-face")) {
        std::printf("usage: tst_primi PRIMI.EXE REFUSING_PRIMI.EXE DPI with-face PLANTED.DLL LOADS_BY_NAME.EXE "
                    "[DOCTEST OPTIONS]\n"
                    "       tst_primi PRIMI.EXE REFUSING_PRIMI.EXE DPI without-face [DOCTEST OPTIONS]\n");
        return 2;
    }
    dpi = std::wcstol(argv[3], nullptr, 10);
    // Coordinates as the program has them, not scaled for a program unaware of
    // density; and only an aware process is told the screen's real density.
    SetProcessDPIAware();
    if (restarted())
        applyDisplaySettings();
    // A Wine process takes the density at its start: this one measures text and
    // metrics as the program does only if it started at the same density.
    HDC screen = GetDC(nullptr);
    const int startDensity = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (startDensity != dpi && restarted()) {
        std::printf("started again to run at %d dpi, the screen has %d dpi\n", dpi, startDensity);
        return 2;
    }
    if (startDensity != dpi)
        return runAgainAtDensity();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    primi = argv[1];
    refusingPrimi = argv[2];
    withFace = mode == L"with-face";
    if (withFace) {
        planted = argv[5];
        loadsByName = argv[6];
    }
    const int result = runCases(argc, argv, arguments, withFace ? nullptr : "with the face");
    CoUninitialize();
    return result;
}
