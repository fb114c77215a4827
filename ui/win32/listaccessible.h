#pragma once

#include "linestore.h"

#include <windows.h>

#include <oleacc.h>

// What a screen reader sees of the list (Microsoft Active Accessibility): a
// list whose children, numbered from 1, are its lines, named by their text, with
// the selected line selected and, while the list has the focus, focused. An
// owner-data list box has no strings the system could read on its own. What is
// not about the lines (the list's place, name, parent) comes from the system's
// standard object for the window.
class ListAccessible final : public IAccessible {
public:
    // The object of the list box `list`, which shows `lines` and is named by
    // `label`. Null if the system gives no standard object for the list.
    static ListAccessible *create(HWND list, HWND label, const LineStore &lines);
    // The answer to WM_GETOBJECT that hands the object to a reader.
    LRESULT result(WPARAM wParam);
    // For when the list is gone: every call fails from then on, as calls to an
    // object that is no longer connected do.
    void forget();
    // Once the program has handled its last message: readers lose the object,
    // and COM ends if the object started it. The object lives only as long as
    // a reader holds it.
    void disconnect();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,
                                     UINT *) override;

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override;
    HRESULT STDMETHODCALLTYPE get_accChildCount(long *count) override;
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch **object) override;
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override;
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR *value) override;
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR *description) override;
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override;
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override;
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR *help) override;
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *file, VARIANT child, long *topic) override;
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR *shortcut) override;
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *focus) override;
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *selection) override;
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR *action) override;
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accLocation(long *left, long *top, long *width, long *height,
                                          VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT *end) override;
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT *child) override;
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

private:
    ListAccessible(HWND list, HWND label, const LineStore &lines, IAccessible *standard, bool comStarted)
        : window(list), label(label), lines(&lines), standard(standard), comStarted(comStarted)
    {
    }
    ~ListAccessible() = default;

    static constexpr HRESULT gone = CO_E_OBJNOTCONNECTED;
    // The answer of `answer()` while the list is there, else `gone`.
    template <typename Answer>
    HRESULT whileConnected(Answer answer) const;
    // The answer of `answer(row)` for a child id that names the list (row -1)
    // or one of its lines; E_INVALIDARG if there is no such child, or `gone`.
    template <typename Answer>
    HRESULT forChild(const VARIANT &child, Answer answer) const;
    // The answer for what the list and its lines do not have.
    HRESULT noSuchMember(const VARIANT &child) const;
    long count() const;
    // The list's own name, from its label; false if it has none.
    bool labelName(BSTR *name) const;

    LONG references = 1;
    HWND window;
    HWND label;
    const LineStore *lines;
    IAccessible *standard;
    bool comStarted;
};
