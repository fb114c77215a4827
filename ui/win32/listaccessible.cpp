/*
 * Answers a screen reader's questions about an owner-data list box. What concerns one line comes
 * from the list box window (count, selection, caret, place) and the line store (text); much of
 * what concerns the whole list is passed to the system's standard object. A child id of 0 names
 * the list and id n names row n - 1, and a shared check turns ids into rows before a method
 * answers. create() finds the system functions and takes the standard object, forget() cuts the
 * object off from the list, and disconnect() comes last and gives up the creator's reference.
 */
#include "listaccessible.h"

#include <cstddef>
#include <new>
#include <string>

namespace {

// The system's accessibility support (COM and its automation types, and the
// accessibility library), loaded when a reader first asks for the list: most
// runs never meet one, and loading it at start would delay the first frame.
struct Ole {
    decltype(&CoInitializeEx) initialize = nullptr;
    decltype(&CoUninitialize) uninitialize = nullptr;
    decltype(&CoDisconnectObject) disconnectObject = nullptr;
    decltype(&SysAllocStringLen) allocString = nullptr;
    decltype(&CreateStdAccessibleObject) createStandardObject = nullptr;
    decltype(&LresultFromObject) resultFromObject = nullptr;
    // True only when all the pointers above were found, so code that gets the table from ole() can
    // call them without testing each one.
    bool found = false;
};

// The module is not freed again, so the function pointer stays valid for the rest of the run.
// Asking for the same library several times just finds it already loaded.
template <typename Function>
bool find(const wchar_t *library, const char *name, Function &function)
{
    // From the system folder only: never a planted copy beside the program.
    HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Windows before 8 without its 2011 loader update knows no such flag: there
    // the library is named by its full path in the system folder.
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER) {
        std::wstring path(MAX_PATH, L'\0');
        const UINT length = GetSystemDirectoryW(path.data(), MAX_PATH);
        // The length comes without the terminator on success (19 for C:\Windows\system32), is 0 on
        // failure, and is the size needed when the buffer is too small. The last two cases leave
        // the path empty, and nothing is loaded.
        path.resize(length < MAX_PATH ? length : 0);
        if (!path.empty())
            module = LoadLibraryExW((path + L'\\' + library).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    // Through the generic function type, which converts to any other without a warning.
    function = module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
                      : nullptr;
    return function != nullptr;
}

Ole load()
{
    Ole functions;
    // The chain stops at the first function that is lacking; the pointers after it stay null and
    // `found` false.
    functions.found = find(L"ole32.dll", "CoInitializeEx", functions.initialize)
                      && find(L"ole32.dll", "CoUninitialize", functions.uninitialize)
                      && find(L"ole32.dll", "CoDisconnectObject", functions.disconnectObject)
                      && find(L"oleaut32.dll", "SysAllocStringLen", functions.allocString)
                      && find(L"oleacc.dll", "CreateStdAccessibleObject", functions.createStandardObject)
                      && find(L"oleacc.dll", "LresultFromObject", functions.resultFromObject);
    return functions;
}

// Null if the system lacks any of it.
const Ole *ole()
{
    // Loaded once, at the first call. A failure is kept too, so later calls return null without
    // trying again.
    static const Ole loaded = load();
    return loaded.found ? &loaded : nullptr;
}

// Roles and state flags are returned through this as well, since they travel in the same VT_I4
// form as child ids.
void setChildId(VARIANT *variant, long id)
{
    variant->vt = VT_I4;
    variant->lVal = id;
}

} // namespace

// The object starts with one reference, which belongs to the caller until disconnect() gives it
// up.
ListAccessible *ListAccessible::create(HWND list, HWND label, const LineStore &lines)
{
    const Ole *system = ole();
    if (!system)
        return nullptr;
    // Readers reach the object through COM, on the list's own thread.
    const bool comStarted = SUCCEEDED(system->initialize(nullptr, COINIT_APARTMENTTHREADED));
    IAccessible *standard = nullptr;
    ListAccessible *object = nullptr;
    if (SUCCEEDED(system->createStandardObject(list, OBJID_CLIENT, IID_IAccessible,
                                               reinterpret_cast<void **>(&standard)))) {
        // The new object takes over the reference to `standard` without adding one, and forget()
        // releases it. If there is no memory for the object, the reference is released here
        // instead.
        object = new (std::nothrow) ListAccessible(list, label, lines, standard, comStarted);
        if (!object)
            standard->Release();
    }
    // Each successful CoInitializeEx needs its own CoUninitialize, even where COM was already
    // running on the thread. With an object made, disconnect() does this; without one it must
    // happen here.
    if (!object && comStarted)
        system->uninitialize();
    return object;
}

// ole() cannot be null here: an object exists only if create() found the table, which then stays
// loaded.
LRESULT ListAccessible::result(WPARAM wParam)
{
    return ole()->resultFromObject(IID_IAccessible, wParam, this);
}

void ListAccessible::forget()
{
    // A null `lines` is the mark of a disconnected object, which whileConnected() and forChild()
    // test. It goes null together with `standard`, so this must run only once; disconnect() checks
    // the mark before calling it.
    lines = nullptr;
    standard->Release();
    standard = nullptr;
}

void ListAccessible::disconnect()
{
    if (lines)
        forget();
    // Readers are cut off while COM is still running, and the standard object has been released
    // before that for the same reason.
    ole()->disconnectObject(this, 0);
    if (comStarted)
        ole()->uninitialize();
    // Gives up the reference from create(). This may delete the object, so nothing may touch a
    // member after it.
    Release();
}

// The rows the list box shows. It takes no count but the store's (ListBox
// refuses any other), so they are the stored lines.
long ListAccessible::count() const { return long(SendMessageW(window, LB_GETCOUNT, 0, 0)); }

template <typename Answer>
HRESULT ListAccessible::whileConnected(Answer answer) const
{
    // The answer does not run once the list is gone, so the lambdas passed in use `lines` and
    // `standard` without testing them.
    return lines ? answer() : gone;
}

template <typename Answer>
HRESULT ListAccessible::forChild(const VARIANT &child, Answer answer) const
{
    if (!lines)
        return gone;
    // With 5 lines, id 0 gives row -1 (the list), 1 gives row 0, 5 gives row 4, and 6 is refused.
    // The count is asked of the window, hence the test for a list that is gone comes first.
    if (child.vt != VT_I4 || child.lVal < CHILDID_SELF || child.lVal > count())
        return E_INVALIDARG;
    return answer(child.lVal - 1);
}

HRESULT ListAccessible::QueryInterface(REFIID riid, void **object)
{
    // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves for all
    // three.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
        *object = static_cast<IAccessible *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ListAccessible::AddRef() { return ULONG(InterlockedIncrement(&references)); }

ULONG ListAccessible::Release()
{
    const LONG left = InterlockedDecrement(&references);
    if (left == 0)
        delete this;
    // The count comes from the local copy, as the object may already be deleted.
    return ULONG(left);
}

// Readers call the IAccessible methods directly, not through IDispatch.
HRESULT ListAccessible::GetTypeInfoCount(UINT *count)
{
    *count = 0;
    return S_OK;
}
HRESULT ListAccessible::GetTypeInfo(UINT, LCID, ITypeInfo **info)
{
    *info = nullptr;
    return E_NOTIMPL;
}
HRESULT ListAccessible::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) { return E_NOTIMPL; }
HRESULT ListAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *)
{
    return E_NOTIMPL;
}

HRESULT ListAccessible::get_accParent(IDispatch **parent)
{
    return whileConnected([&] { return standard->get_accParent(parent); });
}

HRESULT ListAccessible::get_accChildCount(long *childCount)
{
    return whileConnected([&] {
        *childCount = count();
        return S_OK;
    });
}

// For a line, S_FALSE with a null object tells the reader to keep asking this object, giving the
// line's child id. The list is not its own child, so id 0 is an invalid argument.
HRESULT ListAccessible::get_accChild(VARIANT child, IDispatch **object)
{
    *object = nullptr;
    // The lines are simple elements of the list, not objects of their own.
    return forChild(child, [](long row) { return row >= 0 ? S_FALSE : E_INVALIDARG; });
}

HRESULT ListAccessible::get_accName(VARIANT child, BSTR *name)
{
    *name = nullptr;
    return forChild(child, [&](long row) {
        // The standard object names the list when there is no label, the label is empty, or its
        // text could not be allocated.
        if (row < 0)
            return labelName(name) ? S_OK : standard->get_accName(child, name);
        // The id was checked against the window's count; this checks the row against the store
        // that is about to be indexed.
        if (std::size_t(row) >= lines->size())
            return E_INVALIDARG;
        const std::string_view line = (*lines)[std::size_t(row)];
        // The first call measures and the second converts. The line's length is passed because a
        // string_view need not end in a null; the result then counts no terminator, and
        // SysAllocStringLen adds its own. An empty line gives length 0 and an empty name.
        const int length = MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0);
        *name = ole()->allocString(nullptr, UINT(length));
        if (!*name)
            return E_OUTOFMEMORY;
        MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), *name, length);
        return S_OK;
    });
}

// A reader names a list by its label, as the system's object does for a list
// box that follows its label; this list's label comes after it.
bool ListAccessible::labelName(BSTR *name) const
{
    const int length = label ? GetWindowTextLengthW(label) : 0;
    if (length == 0)
        return false;
    *name = ole()->allocString(nullptr, UINT(length));
    // GetWindowTextW counts the terminator in its limit, hence the 1 more; SysAllocStringLen has
    // left room for it beyond `length`.
    if (*name)
        GetWindowTextW(label, *name, length + 1);
    return *name != nullptr;
}

HRESULT ListAccessible::get_accRole(VARIANT child, VARIANT *role)
{
    return forChild(child, [&](long row) {
        setChildId(role, row < 0 ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM);
        return S_OK;
    });
}

HRESULT ListAccessible::get_accState(VARIANT child, VARIANT *state)
{
    return forChild(child, [&](long row) {
        if (row < 0)
            return standard->get_accState(child, state);
        long flags = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
        // With nothing selected the answer is LB_ERR (-1), which matches no line, as rows here
        // start at 0.
        if (SendMessageW(window, LB_GETCURSEL, 0, 0) == row)
            flags |= STATE_SYSTEM_SELECTED;
        // GetFocus knows only the calling thread's focus, so this relies on the call arriving on
        // the list's own thread.
        if (GetFocus() == window && SendMessageW(window, LB_GETCARETINDEX, 0, 0) == row)
            flags |= STATE_SYSTEM_FOCUSED;
        setChildId(state, flags);
        return S_OK;
    });
}

HRESULT ListAccessible::get_accFocus(VARIANT *focus)
{
    return whileConnected([&] {
        focus->vt = VT_EMPTY;
        if (GetFocus() == window) {
            const LRESULT caret = SendMessageW(window, LB_GETCARETINDEX, 0, 0);
            // Caret row 0 becomes child 1. In an empty list no caret row is below the count, so
            // the focus is reported on the list itself.
            setChildId(focus, caret >= 0 && caret < count() ? long(caret) + 1 : CHILDID_SELF);
        }
        return S_OK;
    });
}

HRESULT ListAccessible::get_accSelection(VARIANT *selection)
{
    return whileConnected([&] {
        selection->vt = VT_EMPTY;
        const LRESULT selected = SendMessageW(window, LB_GETCURSEL, 0, 0);
        // With no line selected the variant stays VT_EMPTY, and the call still succeeds.
        if (selected >= 0 && selected < count())
            setChildId(selection, long(selected) + 1);
        return S_OK;
    });
}

HRESULT ListAccessible::accSelect(long flags, VARIANT child)
{
    return forChild(child, [&](long row) {
        if (row < 0)
            return E_INVALIDARG;
        if (flags & SELFLAG_TAKEFOCUS)
            SetFocus(window);
        // LB_SETCURSEL keeps a single line selected, so adding a line to the selection replaces
        // the one before. Removing a line clears the selection only if that line holds it;
        // otherwise another line would lose its selection.
        if (flags & (SELFLAG_TAKESELECTION | SELFLAG_ADDSELECTION))
            SendMessageW(window, LB_SETCURSEL, WPARAM(row), 0);
        else if (flags & SELFLAG_REMOVESELECTION && SendMessageW(window, LB_GETCURSEL, 0, 0) == row)
            SendMessageW(window, LB_SETCURSEL, WPARAM(-1), 0);
        return S_OK;
    });
}

HRESULT ListAccessible::accLocation(long *left, long *top, long *width, long *height, VARIANT child)
{
    return forChild(child, [&](long row) {
        if (row < 0)
            return standard->accLocation(left, top, width, height, child);
        RECT place;
        if (SendMessageW(window, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&place)) == LB_ERR)
            return E_FAIL;
        // The row's rectangle is in client coordinates and readers want screen ones. A RECT is
        // mapped as two points: with the client area at (300, 400), a row from (0, 32) to (200,
        // 48) gives left 300, top 432, width 200 and height 16.
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&place), 2);
        *left = place.left;
        *top = place.top;
        *width = place.right - place.left;
        *height = place.bottom - place.top;
        return S_OK;
    });
}

HRESULT ListAccessible::accNavigate(long direction, VARIANT start, VARIANT *end)
{
    return forChild(start, [&](long row) {
        end->vt = VT_EMPTY;
        // Stays -1 for a direction that leads nowhere from a line, such as left or right, and so
        // ends in S_FALSE below.
        long to = -1;
        if (row < 0 && direction == NAVDIR_FIRSTCHILD)
            to = 0;
        else if (row < 0 && direction == NAVDIR_LASTCHILD)
            to = count() - 1;
        else if (row < 0)
            return standard->accNavigate(direction, start, end);
        else if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN)
            to = row + 1;
        else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP)
            to = row - 1;
        // With 5 lines, going down from child 5 gives row 5 and going up from child 1 gives row
        // -1: both are off the list. In an empty list the first child (0) and the last (-1) fail
        // here too.
        if (to < 0 || to >= count())
            return S_FALSE;
        setChildId(end, to + 1);
        return S_OK;
    });
}

HRESULT ListAccessible::accHitTest(long left, long top, VARIANT *child)
{
    return whileConnected([&] {
        child->vt = VT_EMPTY;
        POINT point{left, top};
        ScreenToClient(window, &point);
        RECT client;
        GetClientRect(window, &client);
        // Points outside the client area, on the border or a scroll bar, are not over a line.
        if (!PtInRect(&client, point))
            return standard->accHitTest(left, top, child);
        // From the top line and the rows' height, not LB_ITEMFROMPOINT, whose
        // answer has the row in 16 bits.
        const LRESULT top = SendMessageW(window, LB_GETTOPINDEX, 0, 0);
        const LRESULT height = SendMessageW(window, LB_GETITEMHEIGHT, 0, 0);
        // `top` is now the first visible row, no longer the screen coordinate passed in. With top
        // row 100000, height 16 and y 40, the row is 100000 + 2, child 100003. Below the last
        // line, or if either message fails, the row is not under the count and the list itself is
        // the answer.
        const long long row = top >= 0 && height > 0 ? top + point.y / height : count();
        setChildId(child, row < count() ? long(row) + 1 : CHILDID_SELF);
        return S_OK;
    });
}

// What is not about the lines is the standard object's to answer.
HRESULT ListAccessible::get_accValue(VARIANT child, BSTR *value)
{
    *value = nullptr;
    // A line has no value at all, which is an error to the reader; a missing description, help
    // text or shortcut is the milder S_FALSE in the methods below.
    return forChild(child,
                    [&](long row) { return row < 0 ? standard->get_accValue(child, value) : DISP_E_MEMBERNOTFOUND; });
}

HRESULT ListAccessible::get_accDescription(VARIANT child, BSTR *description)
{
    *description = nullptr;
    return forChild(child,
                    [&](long row) { return row < 0 ? standard->get_accDescription(child, description) : S_FALSE; });
}

HRESULT ListAccessible::get_accHelp(VARIANT child, BSTR *help)
{
    *help = nullptr;
    return forChild(child, [&](long row) { return row < 0 ? standard->get_accHelp(child, help) : S_FALSE; });
}

HRESULT ListAccessible::get_accHelpTopic(BSTR *file, VARIANT child, long *topic)
{
    *file = nullptr;
    *topic = -1;
    // The row does not matter, but going through forChild() still refuses a wrong id and reports a
    // list that is gone.
    return forChild(child, [](long) { return S_FALSE; });
}

HRESULT ListAccessible::get_accKeyboardShortcut(VARIANT child, BSTR *shortcut)
{
    *shortcut = nullptr;
    return forChild(child,
                    [&](long row) { return row < 0 ? standard->get_accKeyboardShortcut(child, shortcut) : S_FALSE; });
}

HRESULT ListAccessible::get_accDefaultAction(VARIANT child, BSTR *action)
{
    *action = nullptr;
    return forChild(child, [](long) { return S_FALSE; });
}

HRESULT ListAccessible::accDoDefaultAction(VARIANT child) { return noSuchMember(child); }
HRESULT ListAccessible::put_accName(VARIANT child, BSTR) { return noSuchMember(child); }
HRESULT ListAccessible::put_accValue(VARIANT child, BSTR) { return noSuchMember(child); }

HRESULT ListAccessible::noSuchMember(const VARIANT &child) const
{
    // Those two errors come before this one here as well, so a reader can tell a bad id from an
    // action that neither the list nor its lines offer.
    return forChild(child, [](long) { return DISP_E_MEMBERNOTFOUND; });
}
