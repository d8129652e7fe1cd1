/*
 * Shows COM property pages inside a modal Win32 property sheet. OleCreatePropertyFrame builds one
 * frame on the stack, adds a page for each class id and then runs the sheet, which is made from
 * the pages added up to that point. Each Page record travels through the lParam of its sheet page
 * to the dialog procedure, which keeps it in the window's user data. The Site object carries news
 * the other way, from the page to the sheet. What a page holds is given back in one place,
 * release(), both after a failed addPage and when the frame is destroyed.
 */
#include "ZcPropertyFrame.h"

#include <atomic>

#include "ZcCom.h"
#include "ZcText.h"
#include "ZpLog.h"
#include "ZsDialogTemplate.h"
#include "ZsWin32.h"

namespace {

// The frame's page templates are kept under a module of their own.
HINSTANCE frameModule() {
    static char anchor;
    // Only the address counts: no other object has it, so ids registered under this handle stay
    // apart from those kept under other handles.
    return reinterpret_cast<HINSTANCE>(&anchor);
}

// Shared by every frame in the process and atomic, so frames open on two threads draw different
// ids. Counting starts at 1 because a templateId of 0 means that nothing is registered.
std::atomic<int> gNextTemplate{1};

}  // namespace

// What a page hears of its frame: its dirty status enables the sheet's Apply button.
class ZcPropertyFrame::Site final : public IPropertyPageSite {
public:
    explicit Site(LCID locale) : mLocale(locale) {}
    // Null until the page's dialog is created and again once the sheet has closed; a status change
    // arriving outside that time is accepted without sending anything.
    HWND pageWindow = nullptr;

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (!(iid == IID_IUnknown || iid == IID_IPropertyPageSite)) return *out = nullptr, E_NOINTERFACE;
        *out = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override {
        ULONG left = --mRefs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT OnStatusChange(DWORD flags) override {
        // Other flags are ignored: PROPPAGESTATUS_VALIDATE alone is 2, which has no bit in common
        // with the dirty flag, 1.
        if ((flags & PROPPAGESTATUS_DIRTY) && pageWindow)
            SendMessageA(GetParent(pageWindow), PSM_CHANGED, reinterpret_cast<WPARAM>(pageWindow), 0);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* locale) override {
        if (!locale) return E_POINTER;
        *locale = mLocale;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown** container) override {
        if (container) *container = nullptr;
        return E_NOTIMPL;
    }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    LCID mLocale;
    // The first reference belongs to the frame, which gives it back in release(). A page still
    // holding its own reference keeps the site alive beyond that.
    std::atomic<ULONG> mRefs{1};
};

ZcPropertyFrame::ZcPropertyFrame(HWND owner, std::string caption, LCID locale)
    : mOwner(owner), mCaption(std::move(caption)), mLocale(locale) {}

ZcPropertyFrame::~ZcPropertyFrame() {
    for (Page* page : mPages) {
        release(*page);
        delete page;
    }
}

// Takes the page down in reverse: deactivated, then without objects, then without its site, and
// only then released, as each call needs the page alive. It copes with a half-built page because
// each pointer is tested, and the cleared fields make a second call harmless.
void ZcPropertyFrame::release(Page& page) {
    if (page.page) {
        if (page.active) page.page->Deactivate();
        page.page->SetObjects(0, nullptr);
        page.page->SetPageSite(nullptr);
        page.page->Release();
        page.page = nullptr;
    }
    if (page.site) page.site->Release();
    page.site = nullptr;
    if (page.templateId) ZsDialogTemplates::remove(frameModule(), page.templateId);
    page.templateId = 0;
}

// The steps share one hr, so the first failure skips the later ones and falls through to a single
// cleanup. A page enters mPages only when fully bound.
HRESULT ZcPropertyFrame::addPage(const CLSID& clsid, ULONG objectCount, IUnknown** objects) {
    auto* page = new Page;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                  reinterpret_cast<void**>(&page->page));
    if (SUCCEEDED(hr) && page->page) {
        page->site = new Site(mLocale);
        hr = page->page->SetPageSite(page->site);
        if (SUCCEEDED(hr)) hr = page->page->SetObjects(objectCount, objects);
        // Zeroed so that the three CoTaskMemFree calls below get null, which they ignore, when
        // GetPageInfo was skipped or left a text unset.
        PROPPAGEINFO info{};
        info.cb = sizeof info;
        if (SUCCEEDED(hr)) hr = page->page->GetPageInfo(&info);
        if (SUCCEEDED(hr)) {
            page->title = info.pszTitle ? ZcText::narrow(info.pszTitle) : "";
            page->size = info.size;
        }
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
    } else if (SUCCEEDED(hr)) {
        hr = E_NOINTERFACE;
    }
    if (FAILED(hr)) {
        ZpLog::postTrace("OleCreatePropertyFrame: a page is left out (0x%08x)\n", unsigned(hr));
        release(*page);
        delete page;
        return hr;
    }
    mPages.push_back(page);
    return S_OK;
}

HRESULT ZcPropertyFrame::run() {
    if (mPages.empty()) return E_FAIL;
    std::vector<PROPSHEETPAGEA> sheetPages;
    for (Page* page : mPages) {
        page->templateId = gNextTemplate++;
        // The title pointer stays valid while the sheet is up, since the Page lives until the
        // frame's destructor.
        ZsDialogTemplates::add(frameModule(), page->templateId,
                               {page->title.c_str(), static_cast<int>(page->size.cx), static_cast<int>(page->size.cy), {}});
        PROPSHEETPAGEA description{};
        description.dwSize = sizeof description;
        description.dwFlags = PSP_DEFAULT;
        description.hInstance = frameModule();
        description.pszTemplate = MAKEINTRESOURCEA(static_cast<uintptr_t>(page->templateId));
        description.pfnDlgProc = &ZcPropertyFrame::pageProc;
        description.lParam = reinterpret_cast<LPARAM>(page);
        sheetPages.push_back(description);
    }
    PROPSHEETHEADERA header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.hwndParent = mOwner;
    header.pszCaption = mCaption.c_str();
    header.nPages = static_cast<UINT>(sheetPages.size());
    header.ppsp = sheetPages.data();
    INT_PTR result = PropertySheetA(&header);
    // The sheet's windows are gone: the pages let go of theirs.
    for (Page* page : mPages) {
        if (page->active) page->page->Deactivate();
        // Cleared so that release() does not deactivate the page a second time.
        page->active = false;
        if (page->site) page->site->pageWindow = nullptr;
    }
    // OK and Cancel both end as S_OK; a negative result means that the sheet could not be shown.
    return result < 0 ? E_FAIL : S_OK;
}

INT_PTR ZcPropertyFrame::pageProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // For a property sheet page, lParam here is the PROPSHEETPAGEA, whose own lParam is the
        // Page set in run().
        auto* description = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
        auto* page = reinterpret_cast<Page*>(description->lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(page));
        // Set before Activate, so a page that reports itself dirty while activating already
        // reaches the sheet.
        page->site->pageWindow = window;
        RECT area{0, 0, page->size.cx, page->size.cy};
        if (SUCCEEDED(page->page->Activate(window, &area, TRUE))) {
            page->active = true;
            page->page->Show(SW_SHOW);
        }
        return TRUE;
    }
    auto* page = reinterpret_cast<Page*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!page || message != WM_NOTIFY || !lParam) return FALSE;
    if (reinterpret_cast<const NMHDR*>(lParam)->code != PSN_APPLY) return FALSE;
    // A page that refuses its values keeps the sheet open.
    LONG_PTR answer = PSNRET_NOERROR;
    // S_FALSE means unchanged and also passes SUCCEEDED, hence the exact comparison with S_OK. A
    // page whose Activate failed is not asked.
    if (page->active && page->page->IsPageDirty() == S_OK && FAILED(page->page->Apply()))
        answer = PSNRET_INVALID_NOCHANGEPAGE;
    // A dialog procedure hands back a notification's answer through DWLP_MSGRESULT; returning TRUE
    // makes the sheet look there.
    SetWindowLongPtrA(window, DWLP_MSGRESULT, answer);
    return TRUE;
}

HRESULT OleCreatePropertyFrame(HWND owner, UINT, UINT, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, LCID locale, DWORD, LPVOID) {
    if ((objectCount && !objects) || (pageCount && !pages)) return E_POINTER;
    if (pageCount == 0) return E_INVALIDARG;
    std::string title = caption ? ZcText::narrow(caption) : "";
    // "Clock" becomes "Clock Properties"; a null or empty caption gives plain "Properties".
    title += title.empty() ? "Properties" : " Properties";
    ZcPropertyFrame frame(owner, title, locale);
    HRESULT last = S_OK;
    for (ULONG i = 0; i < pageCount; ++i) {
        HRESULT hr = frame.addPage(pages[i], objectCount, objects);
        // One failing page does not stop the others. The error is returned only when no page at
        // all is left.
        if (FAILED(hr)) last = hr;
    }
    if (frame.pageCount() == 0) {
        ZpLog::postError(0xc0000034u, "OleCreatePropertyFrame: none of the %u pages could be shown", unsigned(pageCount));
        return FAILED(last) ? last : E_FAIL;
    }
    return frame.run();
}
