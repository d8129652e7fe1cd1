/*
 * Keeps one message queue per thread and hands its contents to that thread in a fixed order of
 * kinds. Posts, input and sends from other threads are stored under the queue's mutex, while paint
 * and timer messages are made up at the moment of retrieval. Every arrival raises a change count
 * and signals the condition variable; a waiting thread notes the count before it scans and sleeps
 * only while the count is unchanged. A send is answered through the sender's own queue. When a
 * thread ends, its queue fails the sends still pending and leaves the registry.
 */
#include "ZsMessageQueue.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "ZsClock.h"
#include "ZsWin32.h"
#include "ZsWindowTree.h"

namespace {

struct Registry {
    std::mutex mutex;
    std::map<DWORD, std::shared_ptr<ZsMessageQueue>> queues;
};

Registry& registry() {
    // Not freed, because threads that end late still remove their queues from it.
    static Registry* r = new Registry();
    return *r;
}

// Ends the queue when its thread ends.
struct QueueHolder {
    std::shared_ptr<ZsMessageQueue> queue;
    // The registry holds a reference too, so letting go of this one would not end the queue;
    // shutdown has to be called.
    ~QueueHolder() {
        if (queue) queue->shutdown();
    }
};

thread_local QueueHolder tHolder;

bool inRange(UINT message, UINT filterMin, UINT filterMax) {
    // Both limits zero accept every message; otherwise both ends are inclusive.
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// The windows a filter accepts: the window and its descendants; empty means any.
std::vector<HWND> acceptedWindows(HWND filter) {
    std::vector<HWND> out;
    if (!filter || filter == reinterpret_cast<HWND>(-1)) return out;
    if (auto w = ZsWindowTree::get(filter))
        for (const auto& sub : ZsWindowTree::subtree(w)) out.push_back(sub->handle);
    // A filter window that is gone still yields its own handle, so the list is not empty and posts
    // left for it can be matched.
    if (out.empty()) out.push_back(filter);
    return out;
}

bool windowMatches(HWND window, HWND filter, const std::vector<HWND>& accepted) {
    if (!filter) return true;
    // The filter -1 accepts just messages posted to the thread without a window.
    if (filter == reinterpret_cast<HWND>(-1)) return window == nullptr;
    return std::find(accepted.begin(), accepted.end(), window) != accepted.end();
}

// The kind (QS_ flag) an input message is of.
DWORD inputKind(UINT message) {
    if (message == WM_MOUSEMOVE) return QS_MOUSEMOVE;
    if (message > WM_MOUSEMOVE && message <= WM_MOUSELAST) return QS_MOUSEBUTTON;
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
    // Other messages carry all input bits, so they pass whichever input kind is asked for.
    return QS_INPUT;
}

}  // namespace

ZsMessageQueue::ZsMessageQueue(DWORD thread) : mThread(thread) {}

std::shared_ptr<ZsMessageQueue> ZsMessageQueue::current() {
    if (!tHolder.queue) {
        tHolder.queue = std::make_shared<ZsMessageQueue>(GetCurrentThreadId());
        // Lets the clock wake every queue when it is advanced; under a manual clock a sleeping
        // retrieve sets no deadline of its own.
        ZsClock::setAdvanceHook(&ZsMessageQueue::wakeAll);
        std::lock_guard<std::mutex> lock(registry().mutex);
        registry().queues[tHolder.queue->thread()] = tHolder.queue;
    }
    return tHolder.queue;
}

std::shared_ptr<ZsMessageQueue> ZsMessageQueue::forThread(DWORD thread) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto it = registry().queues.find(thread);
    return it == registry().queues.end() ? nullptr : it->second;
}

void ZsMessageQueue::wakeAll() {
    std::vector<std::shared_ptr<ZsMessageQueue>> all;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        for (const auto& [thread, queue] : registry().queues) all.push_back(queue);
    }
    // Done after the registry's lock is released; the copied pointers keep the queues alive
    // meanwhile.
    for (const auto& queue : all) queue->wake();
}

bool ZsMessageQueue::post(const MSG& msg) {
    std::lock_guard<std::mutex> lock(mMutex);
    // After shutdown nothing would read the queue, so the caller is told that the message was not
    // taken.
    if (!mAlive) return false;
    mPosted.push_back(msg);
    ++mChanges;
    mWake.notify_all();
    return true;
}

bool ZsMessageQueue::postInput(const MSG& msg) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mAlive) return false;
    mInput.push_back(msg);
    ++mChanges;
    mWake.notify_all();
    return true;
}

bool ZsMessageQueue::send(const std::shared_ptr<ZsSentMessage>& sent) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mAlive) return false;
    mSent.push_back(sent);
    ++mChanges;
    mWake.notify_all();
    return true;
}

// Quit is a flag, not an entry in the queue, so matching posted messages come out first and a
// second call just replaces the exit code.
void ZsMessageQueue::postQuit(int exitCode) {
    std::lock_guard<std::mutex> lock(mMutex);
    mQuit = true;
    mQuitCode = exitCode;
    ++mChanges;
    mWake.notify_all();
}

void ZsMessageQueue::wake() {
    std::lock_guard<std::mutex> lock(mMutex);
    ++mChanges;
    mWake.notify_all();
}

void ZsMessageQueue::complete(const std::shared_ptr<ZsSentMessage>& sent, LRESULT result) {
    if (!sent->sender) return;
    // This is the sender's mutex, not that of the queue which ran the message: waitFor tests done
    // under it, so the wake-up can't slip in between its test and its sleep.
    std::lock_guard<std::mutex> lock(sent->sender->mMutex);
    sent->result = result;
    sent->done = true;
    ++sent->sender->mChanges;
    sent->sender->mWake.notify_all();
}

bool ZsMessageQueue::handleOneSent() {
    std::shared_ptr<ZsSentMessage> sent;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mSent.empty()) return false;
        sent = mSent.front();
        // Removed before it runs, and run without the lock, so the window procedure can post, send
        // or retrieve on this same queue.
        mSent.pop_front();
    }
    // A task has no result to hand back, so complete is not called for it.
    if (sent->task) {
        sent->task();
        return true;
    }
    complete(sent, ZsWindowTree::call(sent->window, sent->message, sent->wParam, sent->lParam));
    return true;
}

LRESULT ZsMessageQueue::waitFor(const std::shared_ptr<ZsSentMessage>& sent) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            // Wakes for its own answer or for a send to serve; posted messages stay queued until
            // the thread retrieves them.
            mWake.wait(lock, [&] { return sent->done || !mSent.empty(); });
            if (sent->done) return sent->result;
        }
        // Sends to this thread are served while it waits, so two threads sending to each
        // other both finish.
        handleOneSent();
    }
}

void ZsMessageQueue::failSendsTo(HWND window) {
    std::vector<std::shared_ptr<ZsSentMessage>> failed;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mSent.begin(); it != mSent.end();) {
            // Tasks are kept, since they are not bound to a window.
            if (!(*it)->task && (*it)->window == window) {
                failed.push_back(*it);
                it = mSent.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Completed after mMutex is released, because complete locks the sender's queue and two queue
    // mutexes held at once could deadlock.
    for (const auto& sent : failed) complete(sent, 0);
}

size_t ZsMessageQueue::pendingSends() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSent.size();
}

bool ZsMessageQueue::takePosted(std::deque<MSG>& from, MSG& msg, HWND filter, UINT filterMin, UINT filterMax,
                                bool remove, DWORD inputKinds) {
    // Gathered before mMutex is locked, so the window tree is not consulted while the queue is
    // held.
    std::vector<HWND> accepted = acceptedWindows(filter);
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (!inRange(it->message, filterMin, filterMax) || !windowMatches(it->hwnd, filter, accepted)) continue;
        // Kinds matter for the input queue alone; retrieve passes 0 for posted messages.
        if (&from == &mInput && !(inputKind(it->message) & inputKinds)) continue;
        msg = *it;
        if (remove) from.erase(it);
        return true;
    }
    return false;
}

// Called for input that is actually removed, so the key state follows what the thread has
// consumed, not what is still waiting.
void ZsMessageQueue::trackKeys(const MSG& msg) {
    auto press = [&](int vk, bool down) {
        BYTE& k = mKeys[vk & 0xff];
        // A key starting at 0x00 goes to 0x81 when pressed, stays there on auto-repeat and drops
        // to 0x01 on release; the next press gives 0x80 and its release 0x00.
        if (down && !(k & 0x80)) k ^= 0x01;  // toggled on each fresh press
        k = static_cast<BYTE>(down ? (k | 0x80) : (k & ~0x80));
    };
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            press(static_cast<int>(msg.wParam), true);
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            press(static_cast<int>(msg.wParam), false);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            press(VK_LBUTTON, true);
            break;
        case WM_LBUTTONUP:
            press(VK_LBUTTON, false);
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            press(VK_RBUTTON, true);
            break;
        case WM_RBUTTONUP:
            press(VK_RBUTTON, false);
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            press(VK_MBUTTON, true);
            break;
        case WM_MBUTTONUP:
            press(VK_MBUTTON, false);
            break;
        default:
            break;
    }
}

SHORT ZsMessageQueue::keyState(int virtualKey) const {
    BYTE k = mKeys[virtualKey & 0xff];
    // The held bit lands in the sign bit, so callers can test for a value below 0, as
    // TranslateMessage does for shift.
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

// Tries the kinds in turn: sends, posted messages, quit, input, paint, timers. A later kind is
// reached only if the earlier ones have nothing that matches. With wait set it repeats until a
// message is found; otherwise it returns false after one scan.
bool ZsMessageQueue::retrieve(MSG& msg, HWND filter, UINT filterMin, UINT filterMax, bool remove, bool wait,
                              DWORD kinds) {
    const bool posted = (kinds & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) != 0;
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Read before the scan, so anything that arrives while scanning makes the wait below
            // end at once instead of being missed.
            seen = mChanges;
        }
        // Sends are run here and not returned to the caller, and neither the window nor the
        // message filter applies to them.
        if (kinds & QS_SENDMESSAGE)
            while (handleOneSent()) {
            }
        if (posted && takePosted(mPosted, msg, filter, filterMin, filterMax, remove, 0)) return true;
        if (posted) {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mQuit && inRange(WM_QUIT, filterMin, filterMax)) {
                msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(mQuitCode), 0, static_cast<DWORD>(ZsClock::now()), {}};
                // A peek without removal leaves the quit flag set, so the next call reports it
                // again.
                if (remove) mQuit = false;
                return true;
            }
        }
        if ((kinds & QS_INPUT) && takePosted(mInput, msg, filter, filterMin, filterMax, remove, kinds & QS_INPUT)) {
            if (remove) trackKeys(msg);
            return true;
        }
        if ((kinds & QS_PAINT) && inRange(WM_PAINT, filterMin, filterMax) && filter != reinterpret_cast<HWND>(-1)) {
            // Nothing is queued or removed for a paint: the window tree is asked afresh on each
            // scan, and remove plays no part.
            if (HWND window = ZsWindowTree::paintCandidate(mThread, filter)) {
                msg = MSG{window, WM_PAINT, 0, 0, static_cast<DWORD>(ZsClock::now()), {}};
                return true;
            }
        }
        std::vector<HWND> accepted = acceptedWindows(filter);
        uint64_t now = ZsClock::now();
        uint64_t nextDue = UINT64_MAX;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if ((kinds & QS_TIMER) && inRange(WM_TIMER, filterMin, filterMax)) {
                Timer* due = nullptr;
                for (Timer& t : mTimers) {
                    if (!windowMatches(t.window, filter, accepted)) continue;
                    // Among the timers already due, the one due longest goes first; nextDue keeps
                    // the earliest time a wait has to end.
                    if (t.due <= now && (!due || t.due < due->due)) due = &t;
                    nextDue = std::min(nextDue, t.due);
                }
                if (due) {
                    msg = MSG{due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc),
                              static_cast<DWORD>(now), {}};
                    // Counted from now and not from the old due time, so missed intervals are not
                    // made up: a 10 ms timer due at 100 and fetched at 135 is next due at 145.
                    if (remove) due->due = now + due->elapse;
                    return true;
                }
            }
        }
        if (!wait) return false;
        std::unique_lock<std::mutex> lock(mMutex);
        // Under a manual clock real time says nothing about due timers, so the thread sleeps until
        // a change is signalled.
        if (nextDue == UINT64_MAX || ZsClock::isManual()) {
            mWake.wait(lock, [&] { return mChanges != seen; });
        } else {
            // The difference can't be negative, since a matching timer due by now would have been
            // returned above.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nextDue - now);
            mWake.wait_until(lock, deadline, [&] { return mChanges != seen; });
        }
    }
}

// Waits until ready answers true or a message of the given kinds is there. The message is only
// peeked at, so the caller still has to retrieve it, though sends are run on the way if kinds
// includes them. ready goes first and wins when both hold.
bool ZsMessageQueue::waitForMessage(DWORD timeoutMs, DWORD kinds, const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            seen = mChanges;
        }
        if (ready && ready()) return true;
        MSG msg{};
        if (kinds && retrieve(msg, nullptr, 0, 0, false, false, kinds)) return true;
        std::unique_lock<std::mutex> lock(mMutex);
        if (timeoutMs == INFINITE) {
            mWake.wait(lock, [&] { return mChanges != seen; });
        } else if (!mWake.wait_until(lock, deadline, [&] { return mChanges != seen; })) {
            return false;
        }
    }
}

void ZsMessageQueue::setTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    // A zero interval would spin; the shortest is ten milliseconds.
    elapse = std::max<UINT>(elapse, 10);
    std::lock_guard<std::mutex> lock(mMutex);
    uint64_t due = ZsClock::now() + elapse;
    for (Timer& t : mTimers)
        if (t.window == window && t.id == id) {
            // Setting a timer again with the same window and id replaces it and restarts its
            // interval.
            t = Timer{window, id, elapse, proc, due};
            ++mChanges;
            mWake.notify_all();
            return;
        }
    mTimers.push_back(Timer{window, id, elapse, proc, due});
    // A retrieve already asleep worked out its deadline without this timer, so it has to wake and
    // scan again.
    ++mChanges;
    mWake.notify_all();
}

// Sleepers are not woken: a retrieve waiting for this timer wakes at the old time, finds nothing
// due and waits on.
bool ZsMessageQueue::killTimer(HWND window, UINT_PTR id) {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto it = mTimers.begin(); it != mTimers.end(); ++it)
        if (it->window == window && it->id == id) {
            mTimers.erase(it);
            return true;
        }
    return false;
}

void ZsMessageQueue::killTimers(HWND window) {
    std::lock_guard<std::mutex> lock(mMutex);
    mTimers.erase(std::remove_if(mTimers.begin(), mTimers.end(), [&](const Timer& t) { return t.window == window; }),
                  mTimers.end());
}

void ZsMessageQueue::shutdown() {
    std::deque<std::shared_ptr<ZsSentMessage>> pending;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set under the same lock that empties mSent, so no send can enter after the swap and be
        // left unanswered.
        mAlive = false;
        pending.swap(mSent);
        mTimers.clear();
    }
    // Answering with 0 releases the threads blocked in waitFor on this queue's sends.
    for (const auto& sent : pending) complete(sent, 0);
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto it = registry().queues.find(mThread);
        // The entry goes only if it is still this queue, because the system can reuse a thread id
        // and a newer queue may stand there.
        if (it != registry().queues.end() && it->second.get() == this) registry().queues.erase(it);
    }
    ZsWindowTree::dropThread(mThread);
}
