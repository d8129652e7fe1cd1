// Message calls: posting, sending, retrieving and dispatching; painting brackets; timers;
// capture, focus, key state and cursors.
#include <atomic>
#include <memory>
#include <vector>

#include "ZsClock.h"
#include "ZsDeviceContext.h"
#include "ZsEvent.h"
#include "ZsInputRouter.h"
#include "ZsMessageQueue.h"
#include "ZsWin32.h"
#include "ZsWindowTree.h"

namespace {

// Finds the queue of the thread that owns the window. The result is null for an unknown window,
// with the last error set, and also when the owning thread has no registered queue.
std::shared_ptr<ZsMessageQueue> ownerQueue(HWND window) {
    auto w = ZsWindowTree::get(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    DWORD thread;
    {
        std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
        thread = w->thread;
    }
    return ZsMessageQueue::forThread(thread);
}

// Stamps a message with the clock and the cursor position at the time of posting, not of
// retrieval.
MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{window, message, wParam, lParam, static_cast<DWORD>(ZsClock::now()), ZsInputRouter::cursor()};
}

// Returns 0 for a key that yields no character here, such as a digit with shift held;
// TranslateMessage then posts nothing.
char characterFor(int vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<char>(shift ? vk : vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9' && !shift) return static_cast<char>(vk);
    switch (vk) {
        case VK_SPACE:
            return ' ';
        case VK_RETURN:
            return '\r';
        case VK_BACK:
            return '\b';
        case VK_TAB:
            return '\t';
        case VK_ESCAPE:
            return 27;
        default:
            return 0;
    }
}

}  // namespace

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Without a window the message goes to the calling thread's own queue, which current() creates
    // on first use.
    if (!window) return ZsMessageQueue::current()->post(makeMessage(nullptr, message, wParam, lParam));
    auto queue = ownerQueue(window);
    if (!queue) return FALSE;
    return queue->post(makeMessage(window, message, wParam, lParam)) ? TRUE : FALSE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = ZsMessageQueue::forThread(threadId);
    // A thread without a queue and one whose queue has shut down are reported alike.
    if (!queue || !queue->post(makeMessage(nullptr, message, wParam, lParam))) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = ZsWindowTree::get(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    DWORD thread;
    {
        std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
        thread = w->thread;
    }
    // On the owning thread the window procedure runs directly, ahead of anything queued.
    if (thread == GetCurrentThreadId()) return ZsWindowTree::call(window, message, wParam, lParam);
    auto target = ZsMessageQueue::forThread(thread);
    if (!target) return 0;
    auto self = ZsMessageQueue::current();
    auto sent = std::make_shared<ZsSentMessage>();
    sent->window = window;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    // The receiver stores the result and wakes the sender through this queue, so a sender without
    // one gets it from current() above.
    sent->sender = self;
    if (!target->send(sent)) return 0;
    // The window may have gone between the look-up and the queueing.
    if (!ZsWindowTree::get(window)) target->failSendsTo(window);
    // If the send was failed just above, it is already marked done with result 0 and this returns
    // at once. Otherwise the thread blocks here but keeps serving sends made to it.
    return self->waitFor(sent);
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    // Null and -1 are valid filters and not window handles, so they skip the window check. An
    // invalid call gives -1, which a loop testing only for nonzero would take for a message.
    if (!msg || (window && window != reinterpret_cast<HWND>(-1) && !ZsWindowTree::get(window))) {
        SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return -1;
    }
    ZsMessageQueue::current()->retrieve(*msg, window, filterMin, filterMax, true, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask) {
    // Waiting for all handles together is not supported and fails; waitAll is accepted when there
    // are no handles.
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && (!handles || waitAll))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<ZsEvent>> events;
    for (DWORD i = 0; i < count; ++i) {
        events.push_back(ZsEvent::find(handles[i]));
        if (!events.back()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    auto queue = ZsMessageQueue::current();
    // Events are entered before the wait begins and left once it returns. The wait looks at them
    // again only after the queue's change count has moved.
    for (const auto& event : events) event->enter(queue);
    // Stays at count when a message, not an event, ends the wait: with 2 handles a message gives
    // WAIT_OBJECT_0 + 2 and the first event WAIT_OBJECT_0.
    DWORD set = count;
    // Events are tried in index order and the search stops at the first one taken, so a single
    // call takes no more than one.
    bool woken = queue->waitForMessage(timeoutMs, wakeMask & QS_ALLINPUT, [&] {
        for (DWORD i = 0; i < count; ++i)
            if (events[i]->take()) {
                set = i;
                return true;
            }
        return false;
    });
    for (const auto& event : events) event->leave(queue.get());
    return woken ? WAIT_OBJECT_0 + set : WAIT_TIMEOUT;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    // No PM_QS_ flag: every kind.
    DWORD kinds = removeFlags >> 16;
    // The PM_QS_ flags are QS_ values shifted into the upper 16 bits of removeFlags.
    if (!kinds) kinds = QS_ALLINPUT;
    return ZsMessageQueue::current()->retrieve(*msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0,
                                               false, kinds)
               ? TRUE
               : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    // The shift state is the one retrieve recorded from input this thread has removed, so it
    // matches the key message being translated and not the keyboard at this instant.
    char c = characterFor(static_cast<int>(msg->wParam), GetKeyState(VK_SHIFT) < 0);
    if (!c || msg->message == WM_SYSKEYDOWN) return FALSE;
    MSG character = *msg;
    character.message = WM_CHAR;
    character.wParam = static_cast<unsigned char>(c);
    // Posted messages are retrieved ahead of input, so without a narrower filter WM_CHAR arrives
    // before the next key message.
    return ZsMessageQueue::current()->post(character) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // A timer with a callback carries it in lParam; the callback runs instead of the window
    // procedure, and it works without a window too.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    // The counterpart of ZsPostThreadCall: wParam holds the function and lParam its context.
    if (!msg->hwnd && msg->message == ZS_WM_THREADCALL && msg->wParam) {
        reinterpret_cast<ZsThreadCall>(msg->wParam)(reinterpret_cast<void*>(msg->lParam));
        return 0;
    }
    if (!msg->hwnd) return 0;
    return ZsWindowTree::call(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// TRUE means the call was queued, not that it has run. It runs when the target thread dispatches
// the message, so whatever context points to must live until then.
BOOL ZsPostThreadCall(DWORD threadId, ZsThreadCall call, void* context) {
    if (!call) return FALSE;
    return PostThreadMessageA(threadId, ZS_WM_THREADCALL, reinterpret_cast<WPARAM>(call),
                              reinterpret_cast<LPARAM>(context));
}

void PostQuitMessage(int exitCode) { ZsMessageQueue::current()->postQuit(exitCode); }

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    auto w = ZsWindowTree::get(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    ZsWindowTree::invalidate(w, rect, erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
    auto w = ZsWindowTree::get(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    if (rect)
        w->update.subtract(*rect);
    else
        w->update.clear();
    // With nothing left to paint, a pending erase is dropped as well, so that it does not carry
    // over to a later invalidation.
    if (w->update.empty()) w->erase = false;
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    auto w = ZsWindowTree::get(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool due;
    {
        std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
        // Decided under the tree's lock but sent after its release, because the send can run a
        // window procedure or wait for another thread that needs that lock.
        due = !w->update.empty() && ZsWindowTree::isVisible(*w);
    }
    if (due) SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    auto w = ZsWindowTree::get(window);
    if (!w || !paint) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    ZsRegion update;
    bool erase;
    {
        std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
        // Taken and cleared in one locked step, before any painting, so an area invalidated while
        // the window paints is kept for the next WM_PAINT. Retrieving WM_PAINT clears nothing by
        // itself.
        update = w->update;
        erase = w->erase;
        w->update.clear();
        w->erase = false;
    }
    auto dc = ZsDeviceContext::create(ZsDeviceContext::Target::Window, window);
    dc->paintClip = update;
    HDC handle = dc->handle();
    // The background message is sent only if an erase was asked for. A nonzero answer means the
    // window erased it; on zero fErase tells the painter to do so.
    bool erased = erase && SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(handle), 0) != 0;
    *paint = PAINTSTRUCT{};
    paint->hdc = handle;
    paint->fErase = erase && !erased;
    paint->rcPaint = update.bounds();
    return handle;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (!paint || !ZsGdiObject::getAs<ZsDeviceContext>(paint->hdc)) return FALSE;
    ZsGdiObject::remove(paint->hdc);
    return TRUE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    std::shared_ptr<ZsMessageQueue> queue;
    if (window) {
        // The timer lives on the queue of the window's thread, whichever thread makes the call,
        // and keeps the caller's id.
        queue = ownerQueue(window);
        if (!queue) return 0;
    } else {
        // A timer without a window gets a fresh id on the calling thread.
        static std::atomic<UINT_PTR> nextId{0x7F00};
        queue = ZsMessageQueue::current();
        // The counter is shared by all threads, hence atomic; the id passed in is ignored and the
        // caller must keep the returned one to stop the timer.
        id = nextId.fetch_add(1);
    }
    queue->setTimer(window, id, elapse, proc);
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    // A timer without a window is looked up on the calling thread alone, so it must be stopped by
    // the thread that set it.
    auto queue = window ? ownerQueue(window) : ZsMessageQueue::current();
    if (!queue || !queue->killTimer(window, id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

HWND SetCapture(HWND window) {
    if (!ZsWindowTree::get(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND previous = ZsWindowTree::capture();
    ZsWindowTree::setCapture(window);
    return previous;
}

BOOL ReleaseCapture() {
    ZsWindowTree::setCapture(nullptr);
    return TRUE;
}

HWND GetCapture() { return ZsWindowTree::capture(); }

HWND SetFocus(HWND window) {
    if (window && !ZsWindowTree::get(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND previous = ZsWindowTree::focus();
    // Setting the focus to the window that has it sends no messages.
    if (previous == window) return previous;
    // The focus moves before either message goes out, so a handler that asks GetFocus sees the new
    // state. The window losing it is told first, and each message names the other window.
    ZsWindowTree::setFocus(window);
    if (previous) SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window) SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() { return ZsWindowTree::focus(); }

SHORT GetKeyState(int virtualKey) { return ZsMessageQueue::current()->keyState(virtualKey); }

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = ZsInputRouter::cursor();
    return TRUE;
}
