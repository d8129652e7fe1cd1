// Dialog, property sheet and message box calls.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ZsDialogControl.h"
#include "ZsDialogWindow.h"
#include "ZsMessageBox.h"
#include "ZsModalDialog.h"
#include "ZsOpenFileDialog.h"
#include "ZsPropertySheet.h"
#include "ZsWin32.h"
#include "ZsWindowTree.h"

INT_PTR PropertySheetA(const PROPSHEETHEADERA* header) {
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return ZsPropertySheet::run(*header);
}

BOOL EndDialog(HWND window, INT_PTR result) {
    if (ZsModalDialog::end(window, result)) return TRUE;
    ZsPropertySheet* sheet = ZsPropertySheet::find(window);
    if (!sheet) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    sheet->end(result);
    return TRUE;
}

// A running modal dialog comes first, then an open property sheet, then the top-level window above
// the focus. With none of these the answer is null.
HWND GetActiveWindow() {
    if (HWND dialog = ZsModalDialog::current()) return dialog;
    if (HWND sheet = ZsPropertySheet::currentWindow()) return sheet;
    HWND focus = GetFocus();
    auto w = ZsWindowTree::get(focus);
    if (!w) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    auto top = ZsWindowTree::topLevelOf(*w);
    return top ? top->handle : nullptr;
}

// Searches direct children only, and the first with the id wins. The other item calls here go
// through it, so a miss leaves its last error for them too.
HWND GetDlgItem(HWND dialog, int id) {
    auto w = ZsWindowTree::get(dialog);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    for (auto& child : w->children)
        if (child->id == id) return child->handle;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (!ZsDialogControl::isControl(control)) return FALSE;
    // Any value other than BST_CHECKED, BST_INDETERMINATE included, clears the control.
    ZsDialogControl::setChecked(control, check == BST_CHECKED);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return ZsDialogControl::checked(control) ? BST_CHECKED : BST_UNCHECKED;
}

// Visits the ids from first to last, both included, and sets just the one equal to check: for 10,
// 13 and 12, the controls 10, 11 and 13 are cleared. Ids without a control are passed over, and
// the answer is TRUE all the same.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id) {
        HWND control = GetDlgItem(dialog, id);
        if (ZsDialogControl::isControl(control)) ZsDialogControl::setChecked(control, id == check);
    }
    return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    auto w = ZsWindowTree::get(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool wasDisabled;
    {
        std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    // Equal means nothing changed: enabling a window that was already enabled compares false with
    // false, and the repaint is skipped. The answer is the earlier state, not success, so FALSE is
    // normal for a window that was enabled.
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    InvalidateRect(window, nullptr, TRUE);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    auto w = ZsWindowTree::get(window);
    if (!w) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    // Only the window's own style is looked at; a disabled parent makes no difference here.
    return (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    auto w = ZsWindowTree::get(window);
    if (!w) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    return ZsWindowTree::isVisible(*w) ? TRUE : FALSE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    BOOL done = SetWindowTextA(control, text ? text : "");
    InvalidateRect(control, nullptr, TRUE);
    return done;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
    if (!text || size <= 0) return 0;
    // Done before the control is looked up, so a missing one still leaves an empty string.
    // GetDlgItemInt relies on that, as it does not look at the returned length.
    text[0] = '\0';
    auto w = ZsWindowTree::get(GetDlgItem(dialog, id));
    if (!w) return 0;
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    // One byte is kept for the terminator: a size of 4 and the text "hello" give "hel" and the
    // answer 3.
    size_t n = std::min(w->text.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, w->text.data(), n);
    text[n] = '\0';
    return static_cast<UINT>(n);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    // 0 is both a valid number and the failure answer, so translated tells them apart. It turns
    // TRUE only after all checks have passed.
    if (translated) *translated = FALSE;
    char buffer[64];
    GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    const char* p = buffer;
    while (*p == ' ') ++p;
    // strtoll takes a minus by itself, so an unsigned request has to refuse it here, even in "-0".
    if (!*p || (!isSigned && *p == '-')) return 0;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(p, &end, 10);
    while (end && *end == ' ') ++end;
    // Trailing spaces were skipped, so only the terminator may be left: "12 " gives 12, while
    // "12a" fails. errno reports a number too large for long long.
    if (errno != 0 || !end || *end || end == p) return 0;
    // The range depends on the request: 4294967295 passes as unsigned and fails as signed.
    if (isSigned ? (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
                 : (value < 0 || value > std::numeric_limits<uint32_t>::max()))
        return 0;
    if (translated) *translated = TRUE;
    // A negative result travels in the unsigned return type, so -1 comes back as 0xFFFFFFFF.
    return static_cast<UINT>(value);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return 0;
    return SendMessageA(control, message, wParam, lParam);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return ZsMessageBox::run(owner, text ? text : "", caption ? caption : "Error", type);
}

HWND CreateDialogParamA(HINSTANCE module, LPCSTR name, HWND parent, DLGPROC proc, LPARAM init) {
    ZsDialogTemplate dialog;
    // Templates are looked up by number, so a name given as a string is passed on as -1.
    int id = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : -1;
    if (!proc || !ZsDialogTemplates::find(module, id, dialog)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD style = parent ? WS_CHILD : WS_POPUP | WS_CAPTION;
    return ZsDialogWindow::create(dialog, module, parent, style, 0, 0, dialog.width, dialog.height, proc, init);
}

INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init) {
    ZsDialogTemplate dialog;
    int id = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : -1;
    if (!proc || !ZsDialogTemplates::find(module, id, dialog)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // The failure answer is -1 because 0 may be a result passed to EndDialog.
        return -1;
    }
    return ZsModalDialog::run(dialog, module, owner, proc, init, IDCANCEL);
}

BOOL GetOpenFileNameA(OPENFILENAMEA* request) {
    if (!request) return FALSE;
    return ZsOpenFileDialog::run(*request);
}

DWORD CommDlgExtendedError() { return ZsOpenFileDialog::lastError(); }

HWND GetWindow(HWND window, UINT relation) {
    auto w = ZsWindowTree::get(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
    // Next means next in the parent's list of children. The last child and a window without a
    // parent answer null, and no error is set.
    if (relation == GW_HWNDNEXT) {
        auto parent = w->parent.lock();
        if (!parent) return nullptr;
        auto& siblings = parent->children;
        // Written as i + 1 < size() so that siblings[i + 1] exists and an empty list ends the loop
        // at once, where size() - 1 would wrap.
        for (size_t i = 0; i + 1 < siblings.size(); ++i)
            if (siblings[i] == w) return siblings[i + 1]->handle;
        return nullptr;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}
