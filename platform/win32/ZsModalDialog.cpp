/*
 * Runs a dialog window modally on the calling thread and hands back the result it was ended with.
 * Each run() keeps its state on its own stack and lists a pointer to it in one locked registry,
 * where end() and current() look it up. end() only records the result; run() then leaves its loop,
 * takes the entry out and destroys the window.
 */
#include "ZsModalDialog.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "ZsDialogWindow.h"
#include "ZsDisplay.h"
#include "ZsWin32.h"

namespace {

struct Open {
    HWND window;
    DWORD thread;
    bool ended;
    INT_PTR result;
};

struct Registry {
    std::mutex lock;
    std::vector<Open*> open;  // innermost last
    std::function<void(HWND)> driver;
};

Registry& registry() {
    // Never deleted, so it can still be used while static objects are destroyed at exit.
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

void ZsModalDialog::setDriver(std::function<void(HWND)> driver) {
    std::lock_guard<std::mutex> lock(registry().lock);
    registry().driver = std::move(driver);
}

HWND ZsModalDialog::current() {
    std::lock_guard<std::mutex> lock(registry().lock);
    DWORD thread = GetCurrentThreadId();
    for (auto it = registry().open.rbegin(); it != registry().open.rend(); ++it)
        if ((*it)->thread == thread) return (*it)->window;
    return nullptr;
}

bool ZsModalDialog::end(HWND window, INT_PTR result) {
    std::lock_guard<std::mutex> lock(registry().lock);
    for (Open* open : registry().open) {
        if (open->window != window) continue;
        // The first result stands: a second call still answers true but changes nothing.
        if (!open->ended) {
            open->ended = true;
            open->result = result;
            PostMessageA(window, WM_NULL, 0, 0);  // wakes the modal loop
        }
        return true;
    }
    return false;
}

INT_PTR ZsModalDialog::run(const ZsDialogTemplate& dialog, HINSTANCE module, HWND owner, DLGPROC proc, LPARAM init,
                           INT_PTR unanswered) {
    (void)owner;  // the owner is neither disabled nor used to place the dialog here
    HWND window = ZsDialogWindow::create(dialog, module, nullptr, WS_POPUP | WS_CAPTION, 60, 60, dialog.width,
                                         dialog.height, proc, init);
    if (!window) return -1;
    // Without a call to end(), as after WM_QUIT or with a driver that just returns, the result
    // stays unanswered.
    Open open{window, GetCurrentThreadId(), false, unanswered};
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        registry().open.push_back(&open);
    }
    ShowWindow(window, SW_SHOW);
    std::function<void(HWND)> driver;
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        // Copied here and called without the lock, because a driver that calls end() or current()
        // takes the same non-recursive mutex and would deadlock.
        driver = registry().driver;
    }
    if (!open.ended) {
        if (driver) {
            driver(window);
        } else if (std::strcmp(ZsDisplay::current().name(), "headless") != 0) {
            MSG msg;
            while (!open.ended && IsWindow(window)) {
                if (!GetMessageA(&msg, nullptr, 0, 0)) {
                    PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends too
                    break;
                }
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        auto& list = registry().open;
        // The entry points into this stack frame, so it must be gone before run() returns.
        list.erase(std::remove(list.begin(), list.end(), &open), list.end());
    }
    DestroyWindow(window);
    return open.result;
}
