/*
 * Shows one edit field for a control's SRC and writes it back to the controls the page was given.
 * The container hands over the objects first, then activates the page, which builds the dialog and
 * fills the field from the first object. Typing or picking a file marks the page dirty and tells
 * the site, and Apply then puts the text into each object in turn. The dialog template has to be
 * registered under the module before a page is activated, and the window handle doubles as the
 * flag for whether the page is active.
 */
#include "CUzpProp.h"

#include <cstring>

#include "AXHVPLib.h"
#include "ZcCom.h"
#include "ZcText.h"
#include "ZpLog.h"
#include "ZsDialogUnits.h"
#include "ZsWin32.h"

namespace {

HINSTANCE gModule = nullptr;

// The page's size in pixels, as its dialog is built.
SIZE dialogSize() {
    ZsDialogTemplate dialog = ZsDialogUnits::toPixels(CUzpProp::dialogTemplate());
    return SIZE{dialog.width, dialog.height};
}

// The text goes into COM task memory because whoever receives it frees it with CoTaskMemFree. The
// extra character is the terminating null, so three characters take four OLECHARs. Returns null
// when the allocation fails.
LPOLESTR taskText(const char* text) {
    std::u16string wide = ZcText::widen(text);
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (out) std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    return out;
}

}  // namespace

ZsDialogTemplate CUzpProp::dialogTemplate() {
    using K = ZsControlKind;
    // Sizes and positions are in dialog units, not pixels. The label ends where the edit starts (5
    // + 44 = 49), and the edit ends at 206, six units before the button.
    return {"", 271, 105,
            {
                {kFileLabel, K::Static, "VRML File : ", 5, 17, 44, 12, 0},
                {kSourceEdit, K::Edit, "", 49, 14, 157, 14, 0},
                {kBrowseButton, K::PushButton, "Browse...", 212, 14, 43, 14, 0},
            }};
}

void CUzpProp::registerDialog(HINSTANCE module) {
    gModule = module;
    ZsDialogTemplates::add(module, kDialogId, ZsDialogUnits::toPixels(dialogTemplate()));
}

void CUzpProp::unregisterDialog() {
    ZsDialogTemplates::remove(gModule, kDialogId);
    gModule = nullptr;
}

CUzpProp::~CUzpProp() {
    // The window goes first, while the page is still whole, because WM_DESTROY reaches dialogProc
    // with a pointer to this page.
    if (mDialog) DestroyWindow(mDialog);
    releaseObjects();
    if (mSite) mSite->Release();
}

void* CUzpProp::queryOwn(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IPropertyPage) return static_cast<IPropertyPage*>(this);
    return nullptr;
}

void CUzpProp::releaseObjects() {
    for (IUnknown* object : mObjects) object->Release();
    mObjects.clear();
}

HRESULT CUzpProp::SetPageSite(IPropertyPageSite* site) {
    // The new site is referenced before the old one is released, so passing the same site again
    // cannot drop its last reference in between. Null just lets go of the old site.
    if (site) site->AddRef();
    if (mSite) mSite->Release();
    mSite = site;
    return S_OK;
}

HRESULT CUzpProp::Activate(HWND parent, const RECT* rect, BOOL) {
    if (mDialog) return E_UNEXPECTED;
    if (!rect) return E_POINTER;
    // WM_INITDIALOG runs inside this call, so the field is filled from the objects held at this
    // moment. Objects set later don't refresh it.
    mDialog = CreateDialogParamA(gModule, MAKEINTRESOURCEA(kDialogId), parent, &CUzpProp::dialogProc,
                                 reinterpret_cast<LPARAM>(this));
    if (!mDialog) return E_OUTOFMEMORY;
    Move(rect);
    return S_OK;
}

HRESULT CUzpProp::Deactivate() {
    if (!mDialog) return E_UNEXPECTED;
    HWND dialog = mDialog;
    // Cleared before the window is destroyed, so the WM_DESTROY handler finds no match and leaves
    // the member alone.
    mDialog = nullptr;
    DestroyWindow(dialog);
    return S_OK;
}

HRESULT CUzpProp::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = taskText(kTitle);
    info->size = dialogSize();
    info->pszDocString = taskText(kDescription);
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    // Both strings or neither: if one allocation failed, the other is freed and both pointers are
    // nulled, so the caller has nothing to free. CoTaskMemFree accepts null.
    if (!info->pszTitle || !info->pszDocString) {
        CoTaskMemFree(info->pszTitle);
        CoTaskMemFree(info->pszDocString);
        info->pszTitle = info->pszDocString = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CUzpProp::SetObjects(ULONG count, IUnknown** objects) {
    if (count && !objects) return E_POINTER;
    releaseObjects();
    for (ULONG i = 0; i < count; ++i) {
        // Null entries are dropped here, which lets Apply and initialise use each stored pointer
        // unchecked.
        if (!objects[i]) continue;
        objects[i]->AddRef();
        mObjects.push_back(objects[i]);
    }
    return S_OK;
}

HRESULT CUzpProp::Show(UINT command) {
    if (!mDialog) return E_UNEXPECTED;
    ShowWindow(mDialog, static_cast<int>(command));
    return S_OK;
}

HRESULT CUzpProp::Move(const RECT* rect) {
    if (!rect) return E_POINTER;
    if (!mDialog) return E_UNEXPECTED;
    MoveWindow(mDialog, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

HRESULT CUzpProp::IsPageDirty() { return mDirty ? S_OK : S_FALSE; }

std::string CUzpProp::editText() const {
    if (!mDialog) return std::string();
    // Read whole however long it is.
    for (size_t size = 512;; size *= 2) {
        std::string text(size, '\0');
        UINT length = GetDlgItemTextA(mDialog, kSourceEdit, text.data(), static_cast<int>(size));
        // A full buffer may mean cut-off text, so it is read again at twice the size. With 512
        // bytes, 510 characters are accepted, while 511 lead to a second read with 1024.
        if (length + 1 < size) {
            text.resize(length);
            return text;
        }
    }
}

HRESULT CUzpProp::Apply() {
    ZpLog::postTrace("CUzpProp::Apply\n");
    // A page that was never shown has no value of its own: it would only empty SRC.
    if (!mDialog) return E_UNEXPECTED;
    for (IUnknown* object : mObjects) {
        IUzp* uzp = nullptr;
        HRESULT hr = object->QueryInterface(IID_IUzp, reinterpret_cast<void**>(&uzp));
        if (SUCCEEDED(hr) && uzp) {
            BSTR source = ZcText::allocate(editText().c_str());
            hr = source ? uzp->put_SRC(source) : E_OUTOFMEMORY;
            SysFreeString(source);
            uzp->Release();
        }
        // The first failure ends the loop: objects before it keep the new SRC, later ones are not
        // touched, and the page stays dirty.
        if (FAILED(hr)) {
            IErrorInfo* error = nullptr;
            std::string description;
            if (GetErrorInfo(0, &error) == S_OK && error) {
                BSTR text = nullptr;
                if (SUCCEEDED(error->GetDescription(&text))) description = ZcText::narrow(text);
                SysFreeString(text);
                error->Release();
            }
            // A failure that left no description still tells the user what happened.
            if (description.empty()) description = "Unspecified error";
            ZpLog::postTrace("CUzpProp::Apply: %s (0x%08x)\n", description.c_str(), unsigned(hr));
            MessageBoxA(mDialog, description.c_str(), "Error", MB_OK | MB_ICONWARNING);
            return E_FAIL;
        }
    }
    mDirty = false;
    return S_OK;
}

void CUzpProp::initialise() {
    std::string source;
    IUzp* uzp = nullptr;
    // Only the first object supplies the text, although Apply writes to all of them. Two controls
    // with different sources therefore both end up with the one shown. If there is no object or
    // the query fails, the field is emptied.
    if (!mObjects.empty() && SUCCEEDED(mObjects.front()->QueryInterface(IID_IUzp, reinterpret_cast<void**>(&uzp))) &&
        uzp) {
        BSTR text = nullptr;
        if (SUCCEEDED(uzp->get_SRC(&text)) && text) source = ZcText::narrow(text);
        SysFreeString(text);
        uzp->Release();
    }
    SetDlgItemTextA(mDialog, kSourceEdit, source.c_str());
}

void CUzpProp::sourceChanged() {
    // The site is told once per run of edits; the next notice comes only after Apply has cleared
    // the flag.
    if (mDirty) return;
    mDirty = true;
    if (mSite) mSite->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
}

void CUzpProp::browse() {
    // The empty first character means the file dialog starts with no name filled in.
    char file[260] = "";
    OPENFILENAMEA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = mDialog;
    // The filter list must end in two nulls; the second is the literal's own terminator.
    request.lpstrFilter = "VRML Files\0*.wrl\0";
    request.nFilterIndex = 1;
    request.lpstrFile = file;
    request.nMaxFile = sizeof file;
    request.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameA(&request)) return;
    SetDlgItemTextA(mDialog, kSourceEdit, file);
    // The edit's own change notice comes from typing only here; a picked file changes it too.
    sourceChanged();
}

INT_PTR CUzpProp::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* page = reinterpret_cast<CUzpProp*>(lParam);
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        // Set here because CreateDialogParamA has not returned yet and initialise needs the handle
        // to reach the edit.
        page->mDialog = dialog;
        page->initialise();
        return 1;
    }
    auto* page = reinterpret_cast<CUzpProp*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    // Messages that arrive before WM_INITDIALOG find no page stored yet and get the default
    // handling.
    if (!page) return 0;
    if (message == WM_DESTROY) {
        // Covers a window destroyed from outside, for instance along with its parent, so that
        // later calls see the page as inactive.
        if (page->mDialog == dialog) page->mDialog = nullptr;
        return 0;
    }
    if (message != WM_COMMAND) return 0;
    int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kSourceEdit && code == EN_CHANGE) page->sourceChanged();
    if (id == kBrowseButton && code == BN_CLICKED) page->browse();
    return 0;
}
