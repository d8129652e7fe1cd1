/*
 * Runs a tabbed dialog from header to result within one call. run() checks the header, open()
 * measures the templates, creates the window and shows the start page, and then a driver or the
 * modal loop feeds proc(), which finds its sheet through a list under one lock. Clicks, keys and
 * sent messages end in select(), confirm(), apply() or end(). end() only marks the sheet as ended;
 * run() then takes it off the list and destroys its windows, in that order.
 */
#include "ZsPropertySheet.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "ZsDialogControl.h"
#include "ZsDialogPainter.h"
#include "ZsDialogTemplate.h"
#include "ZsDialogWindow.h"
#include "ZsDisplay.h"
#include "ZpLog.h"
#include "ZsWin32.h"
#include "ZsWindowTree.h"

namespace {

constexpr const char* kSheetClass = "ZsPropertySheet";

// The lock guards both members. The pointers refer to sheets on the stacks of run() calls, so a
// sheet must leave the list before its run() returns.
struct Registry {
    std::mutex lock;
    std::vector<ZsPropertySheet*> open;          // innermost last
    std::function<void(HWND)> driver;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA sheet{};
        sheet.lpfnWndProc = &ZsPropertySheet::proc;
        sheet.lpszClassName = kSheetClass;
        RegisterClassA(&sheet);
    });
}

// Sends a WM_NOTIFY and reads the answer the page's procedure left in DWLP_MSGRESULT. The slot is
// cleared first: a page that ignores the code then answers 0, not the result of an earlier
// message.
LONG_PTR notifyPage(HWND sheet, HWND page, int code) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
    PSHNOTIFY n{{sheet, 0, code}, 0};
    SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    return GetWindowLongPtrA(page, DWLP_MSGRESULT);
}

}  // namespace

void ZsPropertySheet::setDriver(std::function<void(HWND sheet)> driver) {
    std::lock_guard<std::mutex> lock(registry().lock);
    registry().driver = std::move(driver);
}

ZsPropertySheet* ZsPropertySheet::current() {
    std::lock_guard<std::mutex> lock(registry().lock);
    return registry().open.empty() ? nullptr : registry().open.back();
}

HWND ZsPropertySheet::currentWindow() {
    std::lock_guard<std::mutex> lock(registry().lock);
    return registry().open.empty() ? nullptr : registry().open.back()->mWindow;
}

// Compares handles, so a page counts but a control on a page does not. The lock is not recursive:
// a caller must not hold it.
ZsPropertySheet* ZsPropertySheet::find(HWND window) {
    if (!window) return nullptr;
    std::lock_guard<std::mutex> lock(registry().lock);
    for (ZsPropertySheet* sheet : registry().open) {
        if (sheet->mWindow == window) return sheet;
        for (const Page& page : sheet->mPages)
            if (page.window == window) return sheet;
    }
    return nullptr;
}

// Gives out the handle, not the sheet: a pointer could dangle as soon as the lock is released and
// run() returns on the sheet's thread.
HWND ZsPropertySheet::windowOf(HWND window) {
    if (!window) return nullptr;
    std::lock_guard<std::mutex> lock(registry().lock);
    for (ZsPropertySheet* sheet : registry().open) {
        if (sheet->mWindow == window) return sheet->mWindow;
        for (const Page& page : sheet->mPages)
            if (page.window == window) return sheet->mWindow;
    }
    return nullptr;
}

// A caption given as a resource number is left empty. The page descriptions are copied, and mPages
// keeps its length from here on, so that addresses into it stay valid.
ZsPropertySheet::ZsPropertySheet(const PROPSHEETHEADERA& header)
    : mCaption(header.pszCaption && !IS_INTRESOURCE(header.pszCaption) ? header.pszCaption : ""),
      mParent(header.hwndParent), mHasApply((header.dwFlags & PSH_NOAPPLYNOW) == 0) {
    for (UINT i = 0; i < header.nPages; ++i) {
        Page page;
        page.description = header.ppsp[i];
        mPages.push_back(page);
    }
    // A start page out of range falls back to the first: of 3 pages, 2 is kept and 3 becomes 0.
    mStart = header.nStartPage < header.nPages ? static_cast<int>(header.nStartPage) : 0;
}

INT_PTR ZsPropertySheet::run(const PROPSHEETHEADERA& header) {
    // PSH_PROPSHEETPAGE is required because the constructor reads ppsp as an array of page
    // structures; without the flag the header would hold page handles there.
    if (header.dwSize < sizeof(PROPSHEETHEADERA) || !(header.dwFlags & PSH_PROPSHEETPAGE) || header.nPages == 0 ||
        header.nPages > 64 || !header.ppsp) {
        ZpLog::postError(0xc0000033u, "PropertySheetA: the sheet header is not usable");
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    ZsPropertySheet sheet(header);
    if (!sheet.open()) {
        sheet.destroy();
        return -1;
    }
    std::function<void(HWND)> driver;
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        registry().open.push_back(&sheet);
        // Copied under the lock but called outside it: the driver may call current() or find(),
        // which take the same lock.
        driver = registry().driver;
    }
    if (driver)
        driver(sheet.mWindow);
    else if (std::strcmp(ZsDisplay::current().name(), "headless") != 0)
        sheet.modalLoop();
    // No result yet means that the driver left the sheet open, no loop ran or the loop stopped
    // early; each counts as Cancel.
    if (!sheet.mEnded) sheet.end(0);
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        auto& open = registry().open;
        // Unlisted before its windows go, so that other threads stop finding them. Removed by
        // value, since sheets of several threads can close in any order.
        open.erase(std::remove(open.begin(), open.end(), &sheet), open.end());
    }
    sheet.destroy();
    return sheet.mResult;
}

// Looks up every template now although pages are built later: a bad page fails the sheet before a
// window exists, and one size fits the widest and the tallest page.
bool ZsPropertySheet::open() {
    registerClasses();
    for (Page& page : mPages) {
        ZsDialogTemplate t;
        int id = IS_INTRESOURCE(page.description.pszTemplate)
                     ? static_cast<int>(reinterpret_cast<uintptr_t>(page.description.pszTemplate))
                     : -1;
        if (!page.description.pfnDlgProc || !ZsDialogTemplates::find(page.description.hInstance, id, t)) {
            ZpLog::postError(0xc0000033u, "PropertySheetA: no dialog template %d for a page", id);
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        page.title = t.caption ? t.caption : "";
        page.width = t.width;
        page.height = t.height;
        mPageWidth = std::max(mPageWidth, t.width);
        mPageHeight = std::max(mPageHeight, t.height);
    }
    // A largest page of 200 by 150 gives 200 + 2 * 8 = 216 wide and 8 + 24 + 150 + 16 + 24 + 8 =
    // 230 high.
    int width = mPageWidth + 2 * kMargin;
    int height = kMargin + kTabHeight + mPageHeight + 2 * kMargin + kButtonHeight + kMargin;
    mWindow = CreateWindowExA(WS_EX_CONTEXTHELP, kSheetClass, mCaption.c_str(), WS_POPUP | WS_CAPTION | DS_CONTEXTHELP,
                              40, 40, width, height, nullptr, nullptr, nullptr, nullptr);
    if (!mWindow) return false;
    if (!select(mStart)) return false;
    ShowWindow(mWindow, SW_SHOW);
    mFocusBefore = GetFocus();
    std::vector<HWND> controls = focusable();
    SetFocus(controls.empty() ? mWindow : controls.front());
    return true;
}

void ZsPropertySheet::destroy() {
    if (!mWindow) return;
    // The focus goes back while the windows still exist, and only if the sheet holds it. The
    // earlier window may have been destroyed in the meantime.
    if (isWithin(GetFocus())) SetFocus(IsWindow(mFocusBefore) ? mFocusBefore : nullptr);
    for (Page& page : mPages)
        if (page.window) ZsDialogWindow::forget(page.window);
    DestroyWindow(mWindow);
    mWindow = nullptr;
    for (Page& page : mPages) page.window = nullptr;
}

HWND ZsPropertySheet::pageWindow(int index) const {
    return index >= 0 && index < pageCount() ? mPages[index].window : nullptr;
}

std::string ZsPropertySheet::pageTitle(int index) const {
    return index >= 0 && index < pageCount() ? mPages[index].title : std::string();
}

bool ZsPropertySheet::build(int index) {
    Page& page = mPages[index];
    if (page.window) return true;
    ZsDialogTemplate t;
    ZsDialogTemplates::find(page.description.hInstance,
                            static_cast<int>(reinterpret_cast<uintptr_t>(page.description.pszTemplate)), t);
    // Without WS_VISIBLE the page stays hidden until select() shows it. It is created before the
    // lock is taken, because code of the page may run meanwhile and reach find(), which would
    // deadlock. It gets the address of the sheet's own copy of the description.
    HWND const window = ZsDialogWindow::create(t, page.description.hInstance, mWindow, WS_CHILD, kMargin,
                                               kMargin + kTabHeight, mPageWidth, mPageHeight,
                                               page.description.pfnDlgProc, reinterpret_cast<LPARAM>(&page.description));
    // Other threads look sheets up by their pages' windows.
    std::lock_guard<std::mutex> lock(registry().lock);
    page.window = window;
    return window != nullptr;
}

bool ZsPropertySheet::select(int index) {
    if (index < 0 || index >= pageCount() || mEnded) return false;
    // Built before the old page is hidden, so that a failure leaves the current page showing.
    if (!build(index)) return false;
    if (mActive == index) return true;
    if (mActive >= 0) ShowWindow(mPages[mActive].window, SW_HIDE);
    // Set before PSN_SETACTIVE is sent, so that a page asking for the active page then gets
    // itself.
    mActive = index;
    ShowWindow(mPages[index].window, SW_SHOW);
    InvalidateRect(mWindow, nullptr, TRUE);
    notifyPage(mWindow, mPages[index].window, PSN_SETACTIVE);
    return true;
}

// Asks the pages in tab order and stops at the first refusal; pages before it have already applied
// and are not rolled back. An untouched result of 0 counts as consent.
bool ZsPropertySheet::applyPages() {
    for (Page& page : mPages) {
        if (!page.window) continue;  // a page never shown has nothing to apply
        LONG_PTR r = notifyPage(mWindow, page.window, PSN_APPLY);
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) return false;
    }
    return true;
}

// A refusal leaves the sheet open. On an ended sheet it answers true without applying anything,
// even if Cancel ended it.
bool ZsPropertySheet::confirm() {
    if (mEnded) return true;
    if (!applyPages()) return false;
    end(1);
    return true;
}

bool ZsPropertySheet::apply() {
    if (mEnded || !mHasApply || !mApplyEnabled) return false;
    if (!applyPages()) return false;
    mApplyEnabled = false;
    InvalidateRect(mWindow, nullptr, TRUE);
    return true;
}

// The first result stands; later calls change nothing. The window survives, since callers up the
// stack may still use it until run() destroys it.
void ZsPropertySheet::end(INT_PTR result) {
    if (mEnded) return;
    mEnded = true;
    mResult = result;
    PostMessageA(mWindow, WM_NULL, 0, 0);  // wakes the modal loop
}

void ZsPropertySheet::modalLoop() {
    MSG msg;
    while (!mEnded && IsWindow(mWindow)) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends too
            break;
        }
        // Asked before translation, so that a key-down taken here yields no WM_CHAR and does not
        // reach the control.
        if (key(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool ZsPropertySheet::isWithin(HWND window) const {
    for (HWND at = window; at; at = GetParent(at))
        if (at == mWindow) return true;
    return false;
}

std::vector<HWND> ZsPropertySheet::focusable() const {
    std::vector<HWND> controls;
    HWND page = pageWindow(mActive);
    for (HWND child = page ? GetWindow(page, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!ZsDialogControl::isControl(child) || !IsWindowEnabled(child) || !IsWindowVisible(child)) continue;
        ZsControlKind kind = ZsDialogControl::kind(child);
        if (kind != ZsControlKind::Static && kind != ZsControlKind::GroupBox) controls.push_back(child);
    }
    return controls;
}

void ZsPropertySheet::moveFocus(bool forward) {
    std::vector<HWND> controls = focusable();
    if (controls.empty()) return;
    auto at = std::find(controls.begin(), controls.end(), GetFocus());
    // With 3 controls, forward from index 2 gives 3 % 3 = 0 and back from 0 gives (0 + 3 - 1) % 3
    // = 2; adding the size first keeps the unsigned index from passing below zero. Focus outside
    // the list enters at the first or last control.
    size_t index = 0;
    if (at == controls.end())
        index = forward ? 0 : controls.size() - 1;
    else if (forward)
        index = (static_cast<size_t>(at - controls.begin()) + 1) % controls.size();
    else
        index = (static_cast<size_t>(at - controls.begin()) + controls.size() - 1) % controls.size();
    SetFocus(controls[index]);
}

bool ZsPropertySheet::key(const MSG& msg) {
    if ((msg.message != WM_KEYDOWN && msg.message != WM_KEYUP && msg.message != WM_CHAR) || !isWithin(msg.hwnd))
        return false;
    int vk = static_cast<int>(msg.wParam);
    if (vk != VK_ESCAPE && vk != VK_RETURN && vk != VK_TAB && vk != VK_SPACE) return false;
    // Their releases are the sheet's too: the focused control hears nothing of them.
    if (msg.message != WM_KEYDOWN) return msg.message == WM_KEYUP;
    HWND focus = GetFocus();
    // Focus on the sheet itself counts as Static: Return then confirms, and Space is taken without
    // effect.
    bool control = ZsDialogControl::isControl(focus) && isWithin(focus);
    ZsControlKind kind = control ? ZsDialogControl::kind(focus) : ZsControlKind::Static;
    switch (vk) {
        case VK_ESCAPE: cancel(); return true;
        case VK_RETURN:
            if (kind == ZsControlKind::PushButton)
                ZsDialogControl::click(focus);
            else
                confirm();
            return true;
        case VK_TAB: moveFocus(GetKeyState(VK_SHIFT) >= 0); return true;
        default:
            // Space types into an edit box.
            if (kind == ZsControlKind::Edit) return false;
            if (control) ZsDialogControl::click(focus);
            return true;
    }
}

void ZsPropertySheet::click(int x, int y) {
    RECT client;
    GetClientRect(mWindow, &client);
    for (int i = 0; i < pageCount(); ++i) {
        RECT tab = ZsDialogPainter::tabRect(*this, i);
        if (x >= tab.left && x < tab.right && y >= tab.top && y < tab.bottom) {
            select(i);
            return;
        }
    }
    for (int which = 0; which < buttonCount(); ++which) {
        RECT r = ZsDialogPainter::buttonRect(client, which, buttonCount());
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
        if (which == 0) confirm();
        if (which == 1) cancel();
        if (which == 2) apply();
        return;
    }
}

// No sheet pointer is kept in the window. find() fails while open() is still running and once
// run() has unlisted the sheet, so the cases that look the sheet up check for null.
LRESULT ZsPropertySheet::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case PSM_CHANGED:
            if (ZsPropertySheet* sheet = find(window); sheet && sheet->mHasApply && !sheet->mApplyEnabled) {
                sheet->mApplyEnabled = true;
                InvalidateRect(window, nullptr, TRUE);
            }
            return 0;
        case PSM_SETCURSEL: {
            ZsPropertySheet* sheet = find(window);
            return sheet && sheet->select(static_cast<int>(wParam)) ? TRUE : FALSE;
        }
        case WM_CLOSE:
            // Kept from DefWindowProcA, which would destroy the window at once; run() does that
            // after the loop.
            if (ZsPropertySheet* sheet = find(window)) sheet->cancel();
            return 0;
        case WM_LBUTTONUP:
            if (ZsPropertySheet* sheet = find(window))
                sheet->click(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
            return 0;
        case kAskActivePage: {
            ZsPropertySheet* sheet = find(window);
            return sheet ? sheet->mActive + 1 : 0;
        }
        case kAskPageWindow: {
            ZsPropertySheet* sheet = find(window);
            if (!sheet) return 0;
            // A -1 sent as WPARAM arrives as a huge unsigned value; the casts make it negative
            // again.
            int const index = static_cast<int>(static_cast<INT_PTR>(wParam));
            return reinterpret_cast<LRESULT>(sheet->pageWindow(index < 0 ? sheet->mActive : index));
        }
        case kAskConfirm: {
            ZsPropertySheet* sheet = find(window);
            return sheet && sheet->confirm() ? TRUE : FALSE;
        }
        case kAskCancel:
            if (ZsPropertySheet* sheet = find(window)) sheet->cancel();
            return 0;
        case kAskApply: {
            ZsPropertySheet* sheet = find(window);
            return sheet && sheet->apply() ? TRUE : FALSE;
        }
        case kAskApplyEnabled: {
            ZsPropertySheet* sheet = find(window);
            return sheet && sheet->mHasApply && sheet->mApplyEnabled ? TRUE : FALSE;
        }
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            if (dc) {
                if (ZsPropertySheet* sheet = find(window)) ZsDialogPainter::paintSheet(*sheet, dc);
                EndPaint(window, &ps);
            }
            return 0;
        }
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
