#include "primi.h"

#include "failuretext.h"
#include "resource.h"
#include "text.h"
#include "trova_primi.h"

#include <commctrl.h>

#include <cstddef>
#include <cstdlib>
#include <string>

TForm1 *Form1 = nullptr;

namespace {

const wchar_t className[] = L"TForm1";
const wchar_t applicationTitle[] = L"primi";

// The program's default handling of a failure that ends an event handler: its
// message in a message box owned by the window, and the program goes on. Call it
// inside a catch block. The message is kept in place, as memory may have run out.
void handleException(HWND owner)
{
    wchar_t message[256];
    message[widen(currentFailureText(), message, 255)] = L'\0';
    MessageBoxW(owner, message, applicationTitle, MB_OK | MB_ICONERROR);
}

std::vector<TForm1::FormObject> readForm(HINSTANCE instance)
{
    std::vector<TForm1::FormObject> objects;
    HRSRC found = FindResourceW(instance, L"TFORM1", MAKEINTRESOURCEW(10)); // RT_RCDATA
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const auto *at = static_cast<const WORD *>(loaded ? LockResource(loaded) : nullptr);
    if (!at)
        return objects;
    const WORD *end = at + SizeofResource(instance, found) / sizeof(WORD);
    while (end - at >= 8) {
        TForm1::FormObject object{at[0], at[1], short(at[2]), short(at[3]), short(at[4]), short(at[5]),
                                  at[6], at[7], {}};
        at += 8;
        while (at < end && *at != 0)
            object.caption += wchar_t(*at++);
        ++at;
        objects.push_back(std::move(object));
    }
    return objects;
}

HFONT createFont(const wchar_t *face, int characterHeight)
{
    return CreateFontW(-characterHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

int characterHeightOf(HFONT font)
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return int(metrics.tmHeight - metrics.tmInternalLeading);
}

// The form's text at a density. The design's bitmap face has strikes for 96 dpi
// only, and only where the screen is at 96 dpi; at any other density a scalable
// face that Windows has everywhere keeps the text in scale with the controls.
HFONT createFont(int characterHeight, int dpi)
{
    const int pixels = MulDiv(characterHeight, dpi, 96);
    if (dpi == 96) {
        HFONT design = createFont(L"MS Sans Serif", pixels);
        if (characterHeightOf(design) == pixels)
            return design;
        DeleteObject(design);
    }
    return createFont(L"Tahoma", pixels);
}

const DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

bool readable(const void *at, std::size_t size)
{
    MEMORY_BASIC_INFORMATION region{};
    const DWORD readableAccess = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ
                                 | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return at && VirtualQuery(at, &region, sizeof region) && region.State == MEM_COMMIT
           && (region.Protect & readableAccess) && !(region.Protect & PAGE_GUARD)
           && static_cast<const char *>(at) + size
                  <= static_cast<const char *>(region.BaseAddress) + region.RegionSize;
}

// A window's density as Windows has it: its screen's, where Windows tells each
// window its own (Windows 10 1607 and later), else the system's.
int densityOf(HWND window)
{
    using ForWindow = decltype(&GetDpiForWindow);
    static const auto forWindow = reinterpret_cast<ForWindow>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (const UINT dpi = forWindow ? forWindow(window) : 0)
        return int(dpi);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The size of an icon (SM_CXSMICON, SM_CXICON) at a density: Windows' own for
// that density where it has one (Windows 10 1607 and later), else the system's
// scaled from the system's density.
int iconSize(int metric, int dpi)
{
    using ForDpi = decltype(&GetSystemMetricsForDpi);
    static const auto forDpi = reinterpret_cast<ForDpi>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    if (const int size = forDpi ? forDpi(metric, UINT(dpi)) : 0)
        return size;
    HDC screen = GetDC(nullptr);
    const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return MulDiv(GetSystemMetrics(metric), dpi, systemDpi);
}

// Labels are as large as their caption, in whatever font renders it, and a
// little wider: painted text can reach a few pixels past its measured extent
// (under Wine, about 3 in Tahoma at 14 pixels).
void fitToText(HWND label, HFONT font)
{
    wchar_t text[256];
    const int length = GetWindowTextW(label, text, 256);
    HDC dc = GetDC(label);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    const int margin = (size.cy + 3) / 4;
    SetWindowPos(label, nullptr, 0, 0, size.cx + margin, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// What the form's kinds of object are as Windows controls.
struct ControlKind {
    const wchar_t *className;
    DWORD style, extendedStyle;
};

const ControlKind *controlKind(WORD kind)
{
    static const ControlKind button{L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
    static const ControlKind listBox{L"LISTBOX", ListBox::style, WS_EX_CLIENTEDGE};
    static const ControlKind label{L"STATIC", SS_LEFT, 0};
    switch (kind) {
    case FORM_BUTTON:
        return &button;
    case FORM_LISTBOX:
        return &listBox;
    case FORM_LABEL:
        return &label;
    default:
        return nullptr;
    }
}

RECT scaledPlace(const TForm1::FormObject &object, int dpi)
{
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
    const int left = scaled(object.left), top = scaled(object.top);
    return {left, top, left + scaled(object.width), top + scaled(object.height)};
}

void place(HWND control, const TForm1::FormObject &object, int dpi)
{
    const RECT at = scaledPlace(object, dpi);
    SetWindowPos(control, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// A control's text in its font, and what follows from the font: a list's row
// height, a label's size.
void setFont(HWND control, const TForm1::FormObject &object, HFONT font, int dpi, bool redraw)
{
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    if (object.itemHeight)
        SendMessageW(control, LB_SETITEMHEIGHT, 0, MulDiv(object.itemHeight, dpi, 96));
    if (object.kind == FORM_LABEL)
        fitToText(control, font);
}

} // namespace

SIZE TForm1::clientAt(int dpi) const
{
    return {MulDiv(form.front().width, dpi, 96), MulDiv(form.front().height, dpi, 96)};
}

// The window's size at a density: Windows' own calculation for that density
// where it has one (Windows 10 and later).
SIZE TForm1::frameAt(int dpi) const
{
    const SIZE client = clientAt(dpi);
    using ForDpi = decltype(&AdjustWindowRectExForDpi);
    static const auto forDpi = reinterpret_cast<ForDpi>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT frame{0, 0, client.cx, client.cy};
    if (!forDpi || !forDpi(&frame, windowStyle, FALSE, 0, UINT(dpi)))
        AdjustWindowRectEx(&frame, windowStyle, FALSE, 0);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

TForm1::~TForm1()
{
    destroy();
    for (HFONT font : fonts)
        DeleteObject(font);
    for (HICON icon : {smallIcon, bigIcon})
        if (icon)
            DestroyIcon(icon);
}

bool TForm1::create(HINSTANCE instance)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = className;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;

    form = readForm(instance);
    if (form.empty() || form.front().kind != FORM_WINDOW)
        return false;

    // The window stands where it was designed; its size follows the density of
    // the screen it stands on, which only the window itself can tell.
    const FormObject &designed = form.front();
    frameSize = frameAt(96);
    window = CreateWindowExW(0, className, designed.caption.c_str(), windowStyle, designed.left, designed.top,
                             frameSize.cx, frameSize.cy, nullptr, nullptr, instance, this);
    if (!window)
        return false;
    const int dpi = densityOf(window);
    frameSize = frameAt(dpi);
    SetWindowPos(window, nullptr, 0, 0, frameSize.cx, frameSize.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    layOut(dpi);
    setIcons(dpi);
    Lista_primi.setLabel(Label1);
    return Cerca_primi && Lista_primi.handle() && Label1;
}

// Places the controls, in their fonts, at a density, creating them the first time.
void TForm1::layOut(int dpi)
{
    std::vector<HFONT> previousFonts = std::move(fonts);
    fonts.clear();
    HFONT formFont = fonts.emplace_back(createFont(form.front().fontHeight, dpi));
    controls.resize(form.size());
    for (std::size_t i = 1; i < form.size(); ++i) {
        const FormObject &object = form[i];
        if (controls[i])
            place(controls[i], object, dpi);
        else if (!(controls[i] = createControl(object, dpi)))
            continue;
        HFONT font = object.fontHeight ? fonts.emplace_back(createFont(object.fontHeight, dpi)) : formFont;
        setFont(controls[i], object, font, dpi, !previousFonts.empty());
    }
    for (HFONT font : previousFonts)
        DeleteObject(font);
}

// A control of the form, at its place at a density, and the member it is by its id.
HWND TForm1::createControl(const FormObject &object, int dpi)
{
    const ControlKind *kind = controlKind(object.kind);
    if (!kind)
        return nullptr;
    const RECT at = scaledPlace(object, dpi);
    HWND control = CreateWindowExW(kind->extendedStyle, kind->className, object.caption.c_str(),
                                   WS_CHILD | WS_VISIBLE | kind->style, at.left, at.top, at.right - at.left,
                                   at.bottom - at.top, window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(object.id)),
                                   reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)), nullptr);
    if (!control)
        return nullptr;
    switch (object.id) {
    case IDC_CERCA_PRIMI:
        Cerca_primi = control;
        break;
    case IDC_LISTA_PRIMI:
        Lista_primi.attach(control);
        break;
    case IDC_LABEL1:
        Label1 = control;
        break;
    default:
        break;
    }
    return control;
}

// The window has moved to a screen of another density: it takes the place
// Windows suggests, at its own size for that density, lays itself out anew and
// paints itself whole. The message says what the system says, or it is not the
// system's: its density is the window's own, and its rectangle is the window
// at that density (give or take its frame, whose metrics differ between
// systems) on a screen.
void TForm1::onDpiChanged(int newDpi, const RECT &suggested)
{
    const SIZE client = clientAt(newDpi);
    const SIZE frame = frameAt(newDpi);
    const LONG width = suggested.right - suggested.left, height = suggested.bottom - suggested.top;
    if (newDpi != densityOf(window) || std::abs(width - frame.cx) > frame.cx - client.cx
        || std::abs(height - frame.cy) > frame.cy - client.cy
        || !MonitorFromRect(&suggested, MONITOR_DEFAULTTONULL))
        return;
    frameSize = frame;
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(window, nullptr, suggested.left, suggested.top, frameSize.cx, frameSize.cy, flags);
    // The frame's own metrics may not follow the density as Windows calculates
    // them (under Wine they stay): the client area is what must have its size.
    RECT now;
    GetClientRect(window, &now);
    if (now.right != client.cx || now.bottom != client.cy) {
        frameSize.cx += client.cx - now.right;
        frameSize.cy += client.cy - now.bottom;
        SetWindowPos(window, nullptr, 0, 0, frameSize.cx, frameSize.cy, flags | SWP_NOMOVE);
    }
    layOut(newDpi);
    setIcons(newDpi);
    // The controls took their new fonts and places one by one, each painting
    // what was exposed at the time: the whole window is painted again at once.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// The title bar's and the task bar's icons, drawn for the density: the class's
// icon is made for the system's.
void TForm1::setIcons(int dpi)
{
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    const struct {
        WPARAM kind;
        int metric;
        HICON &icon;
    } icons[] = {{ICON_SMALL, SM_CXSMICON, smallIcon}, {ICON_BIG, SM_CXICON, bigIcon}};
    for (const auto &[kind, metric, icon] : icons) {
        const int size = iconSize(metric, dpi);
        auto *loaded = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, size, size, 0));
        if (!loaded)
            continue;
        SendMessageW(window, WM_SETICON, kind, reinterpret_cast<LPARAM>(loaded));
        if (icon)
            DestroyIcon(icon);
        icon = loaded;
    }
}

void TForm1::Cerca_primiClick()
{
    // A failure must end here: it cannot unwind through Windows' own frames.
    try {
        Trova_primi(Lista_primi);
    } catch (...) {
        // Every line stored before the failure shows behind its message.
        Lista_primi.showAppendedLines();
        handleException(window);
        return;
    }
    Lista_primi.showAppendedLines();
}

LRESULT CALLBACK TForm1::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *form = reinterpret_cast<TForm1 *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Windows creates the window once, within CreateWindowExW, before it has a
    // form; a creation message that another program sends later means nothing,
    // whatever it carries.
    if ((message == WM_NCCREATE || message == WM_CREATE) && form)
        return 0;
    if (message == WM_NCCREATE) {
        form = static_cast<TForm1 *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        form->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    return form ? form->dispatch(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TForm1::dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATE:
        onActivate(wParam);
        return 0;
    case WM_COMMAND:
        onCommand(wParam);
        return 0;
    case DM_GETDEFID:
        return defaultButton();
    case WM_DRAWITEM:
        onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_DPICHANGED:
        // Windows passes the message on from any program as it was sent: the
        // rectangle is read only where it is readable memory of this process.
        if (HIWORD(wParam) == LOWORD(wParam) && readable(reinterpret_cast<const void *>(lParam), sizeof(RECT)))
            onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
        return 0;
    case WM_GETMINMAXINFO:
        onGetMinMaxInfo(*reinterpret_cast<MINMAXINFO *>(lParam));
        return 0;
    case WM_SYSCOMMAND:
        if (onSysCommand(wParam))
            return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CLOSE:
        destroy();
        return 0;
    case WM_DESTROY:
        if (!destroying)
            return 0;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        window = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The window is destroyed only here, as it closes; a destruction message that
// another program sends means nothing.
void TForm1::destroy()
{
    if (!window)
        return;
    destroying = true;
    Lista_primi.allowDestruction();
    DestroyWindow(window);
}

void TForm1::onActivate(WPARAM wParam)
{
    // Like a dialog: the focus returns to where it was, the button at first.
    if (LOWORD(wParam) == WA_INACTIVE)
        lastFocus = GetFocus();
    else
        SetFocus(lastFocus ? lastFocus : Cerca_primi);
}

// Enter presses the button while it has the focus, as in a dialog.
LRESULT TForm1::defaultButton() const
{
    return GetFocus() == Cerca_primi ? MAKELRESULT(IDC_CERCA_PRIMI, DC_HASDEFID) : 0;
}

void TForm1::onCommand(WPARAM wParam)
{
    if (LOWORD(wParam) == IDC_CERCA_PRIMI && HIWORD(wParam) == BN_CLICKED)
        Cerca_primiClick();
}

void TForm1::onDrawItem(const DRAWITEMSTRUCT &item) const
{
    if (item.hwndItem == Lista_primi.handle())
        Lista_primi.draw(item);
}

// The window has one size. Windows asks for the limits before every change of
// the window's size, whoever asks for it (a drag, a maximise, the window
// manager, another program): the default handling of WM_WINDOWPOSCHANGING
// holds the new size within them, but for the minimised window's own.
void TForm1::onGetMinMaxInfo(MINMAXINFO &limits) const
{
    limits.ptMaxSize = limits.ptMinTrackSize = limits.ptMaxTrackSize = {frameSize.cx, frameSize.cy};
}

// A press made while the window is minimised opens its message box over it, and
// the box disables the window. The system ignores the commands of a disabled
// window, so a restore asked then (from the task bar, or by the window manager)
// would leave it minimised while its box shows: it is carried out here.
bool TForm1::onSysCommand(WPARAM wParam) const
{
    if ((wParam & 0xFFF0) != SC_RESTORE || !IsIconic(window) || IsWindowEnabled(window))
        return false;
    ShowWindow(window, SW_RESTORE);
    return true;
}

int runMessageLoop(HWND window)
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return int(message.wParam);
}
