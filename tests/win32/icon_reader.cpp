// Loaded into the program under test by a thread that a test starts there at
// LoadLibraryW, and run in a second one: reads the window's icons inside the
// program's process (see icon_reader.h). Built without the stack protector,
// whose start-up would load libraries itself.
#include "icon_reader.h"

namespace {

SIZE sizeOf(HICON icon)
{
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return {0, 0};
    BITMAP colour{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof colour, &colour);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return {colour.bmWidth, info.hbmColor ? colour.bmHeight : colour.bmHeight / 2};
}

} // namespace

extern "C" __declspec(dllexport) DWORD WINAPI readIcons(void *argument)
{
    auto *report = static_cast<WindowIcons *>(argument);
    const WPARAM kinds[] = {ICON_SMALL, ICON_BIG};
    for (int i = 0; i < 2; ++i) {
        WindowIcons::Icon &icon = report->icons[i];
        ICONINFO info{};
        icon.previousValid = icon.previous && GetIconInfo(icon.previous, &info);
        if (icon.previousValid) {
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(report->window, WM_GETICON, kinds[i], 0, SMTO_ABORTIFHUNG, 5000, &answer);
        icon.handle = reinterpret_cast<HICON>(answer);
        const SIZE size = sizeOf(icon.handle);
        icon.width = size.cx;
        icon.height = size.cy;
    }
    return 1;
}
