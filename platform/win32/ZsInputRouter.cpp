/*
 * Tracks the pointer, buttons and keys in one mutex-guarded state and turns each raw event into a
 * window message. deliver updates that state first, then picks the target and builds the
 * parameters, and posts only after releasing the mutex. Resizes and moves by the user run instead
 * as tasks sent to the window's thread, while a close is simply posted.
 */
#include "ZsInputRouter.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include "ZsClock.h"
#include "ZsMessageQueue.h"
#include "ZsWin32.h"
#include "ZsWindowTree.h"

namespace {

struct State {
    std::mutex mutex;
    POINT cursor{};
    bool buttons[3] = {};
    bool keys[256] = {};
    // The last press, for double clicks.
    HWND lastWindow = nullptr;
    int lastButton = -1;
    uint64_t lastTime = 0;
    POINT lastPoint{};
};

State& state() {
    static State* s = new State();
    return *s;
}

// These three tables are indexed by the raw button number: 0 left, 1 middle, 2 right.
constexpr UINT kDown[3] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
constexpr UINT kUp[3] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
constexpr UINT kDouble[3] = {WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
constexpr uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickPixels = 4;

// Reads the state without locking, so the caller must hold its mutex. Left button with Shift gives
// 1 | 4 = 5.
WPARAM mouseKeys(const State& s) {
    WPARAM w = 0;
    if (s.buttons[0]) w |= MK_LBUTTON;
    if (s.buttons[1]) w |= MK_MBUTTON;
    if (s.buttons[2]) w |= MK_RBUTTON;
    if (s.keys[VK_SHIFT]) w |= MK_SHIFT;
    if (s.keys[VK_CONTROL]) w |= MK_CONTROL;
    return w;
}

// The queue of the thread that owns the window; none once the window or its thread is gone.
std::shared_ptr<ZsMessageQueue> queueOf(HWND window) {
    auto w = ZsWindowTree::get(window);
    if (!w) return {};
    DWORD thread;
    {
        // The owning thread is read under the tree's lock, which is released before the queue
        // lookup.
        std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
        thread = w->thread;
    }
    return ZsMessageQueue::forThread(thread);
}

void queueFor(HWND window, UINT message, WPARAM wParam, LPARAM lParam, POINT screen) {
    if (auto queue = queueOf(window))
        queue->postInput(MSG{window, message, wParam, lParam, static_cast<DWORD>(ZsClock::now()), screen});
}

// Runs the task on the window's own thread, as a sent message would.
void sendTo(HWND window, std::function<void()> task) {
    auto queue = queueOf(window);
    // With no queue left the task is dropped without running.
    if (!queue) return;
    auto work = std::make_shared<ZsSentMessage>();
    work->task = std::move(task);
    queue->send(work);
}

}  // namespace

POINT ZsInputRouter::cursor() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().cursor;
}

void ZsInputRouter::deliver(const ZsRawInput& in) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (in.kind == ZsRawInput::Kind::Key) {
        int vk = in.virtualKey & 0xff;
        // Tested before the key state changes, and against the key itself, so both the press and
        // the release of Alt count as alt held.
        bool alt = s.keys[VK_MENU] || vk == VK_MENU;
        // Recorded even when no window has the focus, so later mouse messages still carry the
        // right Shift and Control flags.
        s.keys[vk] = in.down;
        HWND target = ZsWindowTree::focus();
        if (!target) return;
        // Repeat count 1; bit 29 with alt held; bit 30 the previous state; bit 31 a release.
        DWORD lp = 1;
        if (alt) lp |= 1u << 29;
        if (in.down && in.repeat) lp |= 1u << 30;
        if (!in.down) lp |= (1u << 30) | (1u << 31);
        UINT message = in.down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        POINT cursor = s.cursor;
        lock.unlock();
        queueFor(target, message, static_cast<WPARAM>(vk), static_cast<LPARAM>(lp), cursor);
        return;
    }

    s.cursor = in.screen;
    if (in.kind == ZsRawInput::Kind::Button && in.button >= 0 && in.button < 3) s.buttons[in.button] = in.down;
    // A captured window receives the mouse even when the pointer is outside it.
    HWND target = ZsWindowTree::capture();
    if (!target) target = ZsWindowTree::windowAt(in.screen);
    if (!target) return;
    auto w = ZsWindowTree::get(target);
    if (!w) return;
    POINT origin = ZsWindowTree::clientOnScreen(*w);
    // May be negative under capture: origin (100, 50) and pointer (130, 45) give (30, -5).
    // MAKELPARAM keeps 16 bits of each, so receivers must sign-extend them.
    int x = in.screen.x - origin.x, y = in.screen.y - origin.y;
    LPARAM client = MAKELPARAM(x, y);
    // Taken after the button update, so a press includes its own button and a release does not.
    WPARAM keys = mouseKeys(s);
    UINT message = WM_MOUSEMOVE;
    LPARAM lParam = client;
    WPARAM wParam = keys;
    if (in.kind == ZsRawInput::Kind::Button && in.button >= 0 && in.button < 3) {
        message = in.down ? kDown[in.button] : kUp[in.button];
        if (in.down) {
            uint64_t now = ZsClock::now();
            bool dblclks = false;
            {
                // Taken while the router's mutex is held, so code holding the tree's mutex must
                // not call cursor or deliver, or the two threads could deadlock.
                std::lock_guard<std::recursive_mutex> treeLock(ZsWindowTree::mutex());
                dblclks = w->windowClass && (w->windowClass->style & CS_DBLCLKS);
            }
            // Both limits are inclusive: after a press at time 1000 and (10, 10), one at 1500 and
            // (14, 6) is a double click, one at 1501 is not. Clearing lastWindow afterwards rules
            // out a match, since target is never null here.
            bool isDouble = dblclks && s.lastWindow == target && s.lastButton == in.button &&
                            now - s.lastTime <= kDoubleClickMs &&
                            std::abs(in.screen.x - s.lastPoint.x) <= kDoubleClickPixels &&
                            std::abs(in.screen.y - s.lastPoint.y) <= kDoubleClickPixels;
            if (isDouble) {
                message = kDouble[in.button];
                s.lastWindow = nullptr;  // a third click starts over
            } else {
                s.lastWindow = target;
                s.lastButton = in.button;
                s.lastTime = now;
                s.lastPoint = in.screen;
            }
        }
    } else if (in.kind == ZsRawInput::Kind::Wheel) {
        // The wheel goes to the focus window with screen coordinates.
        message = WM_MOUSEWHEEL;
        // The low word holds the key flags, the high word the signed delta: -120 with Shift gives
        // 0xFF880004.
        wParam = MAKEWPARAM(static_cast<int>(keys), in.wheel);
        lParam = MAKELPARAM(in.screen.x, in.screen.y);
        if (HWND focus = ZsWindowTree::focus()) target = focus;
    }
    // Released before posting, which takes the tree's mutex and enters the queue.
    lock.unlock();
    queueFor(target, message, wParam, lParam, in.screen);
}

void ZsInputRouter::resizeByUser(HWND window, int width, int height) {
    // Values are captured by copy, and the rectangle is read on the window's thread, so the
    // top-left corner kept is the current one.
    sendTo(window, [window, width, height] {
        RECT r;
        if (GetWindowRect(window, &r)) MoveWindow(window, r.left, r.top, width, height, TRUE);
    });
}

void ZsInputRouter::moveByUser(HWND window, int x, int y) {
    sendTo(window, [window, x, y] {
        RECT r;
        // A report of the position the window already has causes no further move. Otherwise the
        // size is kept: (10, 20)-(210, 120) stays 200 by 100.
        if (GetWindowRect(window, &r) && (r.left != x || r.top != y))
            MoveWindow(window, x, y, r.right - r.left, r.bottom - r.top, TRUE);
    });
}

void ZsInputRouter::closeByUser(HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); }
