#pragma once
// A modal property sheet: a top-level window with one tab per page, the pages built from
// registered templates when first shown, and OK and Cancel. It runs on the calling
// thread; a test driver may act on it while it is open, and without a driver a headless
// run answers Cancel at once so that nothing waits for a user who is not there. Unless the
// header asks for none, an Apply button follows Cancel: a page's PSM_CHANGED enables it,
// and it applies the built pages without closing the sheet. While the sheet is open its
// active page has the keyboard: Escape cancels, Return confirms (or presses the focused
// push button), Tab and Shift+Tab move among the page's controls and Space clicks the
// focused one.
#include <functional>
#include <string>
#include <vector>

#include "ZsDialogTypes.h"

class ZsPropertySheet {
public:
    // Layout of the sheet's own parts, in its client area.
    static constexpr int kTabHeight = 24;
    static constexpr int kMargin = 8;
    static constexpr int kButtonWidth = 80;
    static constexpr int kButtonHeight = 24;

    static INT_PTR run(const PROPSHEETHEADERA& header);
    // The innermost sheet open on the calling thread, or null.
    static ZsPropertySheet* current();
    // Its window, read while it is still registered: safe from any thread, also as the
    // sheet closes.
    static HWND currentWindow();
    // The open sheet whose window is window or one of its pages.
    static ZsPropertySheet* find(HWND window);
    // That sheet's own window, or null: another thread reaches the sheet through it.
    static HWND windowOf(HWND window);
    // What a test driver asks of an open sheet, sent to its window so that the sheet's own
    // thread answers (the sheet is that thread's alone; a driver may run on another one).
    // The page index comes back one up, so that a window gone in between (0) reads as none.
    static constexpr UINT kAskActivePage = WM_USER + 140;
    static constexpr UINT kAskPageWindow = WM_USER + 141;  // wParam: a page, or -1 the active one
    static constexpr UINT kAskConfirm = WM_USER + 142;
    static constexpr UINT kAskCancel = WM_USER + 143;
    static constexpr UINT kAskApply = WM_USER + 144;
    static constexpr UINT kAskApplyEnabled = WM_USER + 145;
    // Called with the sheet's window while it is open (tests); null restores the default.
    static void setDriver(std::function<void(HWND sheet)> driver);

    HWND window() const { return mWindow; }
    int pageCount() const { return static_cast<int>(mPages.size()); }
    int activePage() const { return mActive; }
    HWND pageWindow(int index) const;
    std::string pageTitle(int index) const;
    bool select(int index);
    // Applies every built page; true when the sheet closed, false when a page refused.
    bool confirm();
    // Apply: false when the sheet has no Apply button, it is disabled or a page refused.
    bool apply();
    bool hasApply() const { return mHasApply; }
    bool applyEnabled() const { return mApplyEnabled; }
    // OK, Cancel and Apply when there is one.
    int buttonCount() const { return mHasApply ? 3 : 2; }
    void cancel() { end(0); }
    void end(INT_PTR result);
    bool ended() const { return mEnded; }

    static LRESULT proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct Page {
        PROPSHEETPAGEA description{};
        HWND window = nullptr;
        std::string title;
        int width = 0, height = 0;
    };

    explicit ZsPropertySheet(const PROPSHEETHEADERA& header);
    bool open();
    void destroy();
    bool build(int index);
    void modalLoop();
    void click(int x, int y);
    // A key for the sheet (a key-down on it or one of its windows): true when it was taken.
    bool key(const MSG& msg);
    bool isWithin(HWND window) const;
    // The active page's controls that take the focus, in their order.
    std::vector<HWND> focusable() const;
    // The focus to the next (or previous) control of the active page, round the end.
    void moveFocus(bool forward);
    // PSN_APPLY to every built page; false when one refused.
    bool applyPages();

    std::string mCaption;
    HWND mParent = nullptr;
    HWND mWindow = nullptr;
    std::vector<Page> mPages;
    int mStart = 0;
    int mActive = -1;
    int mPageWidth = 0, mPageHeight = 0;
    bool mHasApply = false;
    bool mApplyEnabled = false;
    bool mEnded = false;
    INT_PTR mResult = -1;
    // Where the focus was before the sheet took it.
    HWND mFocusBefore = nullptr;
};
