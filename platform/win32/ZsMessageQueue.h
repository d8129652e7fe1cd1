#pragma once
// The message queue of one thread, made on the thread's first call that needs it. Retrieval
// order: sent messages (handled on the spot), posted messages in order, WM_QUIT, input,
// WM_PAINT for windows with something to paint, then due timers; a retrieval may be limited
// to some of these kinds. When the thread ends, the
// sends waiting on it answer 0 and its windows are dropped.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ZsSentMessage.h"
#include "ZsWin32Types.h"

class ZsMessageQueue {
public:
    explicit ZsMessageQueue(DWORD thread);

    // The calling thread's queue.
    static std::shared_ptr<ZsMessageQueue> current();
    // A live thread's queue, or null.
    static std::shared_ptr<ZsMessageQueue> forThread(DWORD thread);
    // Wakes every waiting thread (the manual clock moved).
    static void wakeAll();

    DWORD thread() const { return mThread; }

    // Each answers false when the thread has ended.
    bool post(const MSG& msg);
    bool postInput(const MSG& msg);
    bool send(const std::shared_ptr<ZsSentMessage>& sent);
    void postQuit(int exitCode);
    // Something the thread may retrieve changed (an invalidation).
    void wake();

    // Owner thread only. kinds (QS_ flags) limits what is served and taken: sends are only
    // served with QS_SENDMESSAGE.
    bool retrieve(MSG& msg, HWND filter, UINT filterMin, UINT filterMax, bool remove, bool wait,
                  DWORD kinds = QS_ALLINPUT);
    // Whether something of the kinds can be retrieved or ready() holds, waiting up to
    // timeoutMs of real time (INFINITE: no limit); with QS_SENDMESSAGE, sends that arrive
    // meanwhile are served. ready is asked first, without the queue's lock, and again after
    // every wake.
    bool waitForMessage(DWORD timeoutMs, DWORD kinds, const std::function<bool()>& ready = {});
    // Serves incoming sends until the given send of this thread is answered.
    LRESULT waitFor(const std::shared_ptr<ZsSentMessage>& sent);
    bool handleOneSent();
    SHORT keyState(int virtualKey) const;

    // Answers a send and wakes its sender.
    static void complete(const std::shared_ptr<ZsSentMessage>& sent, LRESULT result);
    // Answers 0 to every pending send to the window (it was destroyed).
    void failSendsTo(HWND window);
    size_t pendingSends();

    void setTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
    bool killTimer(HWND window, UINT_PTR id);
    void killTimers(HWND window);

    // The thread ended.
    void shutdown();

private:
    struct Timer {
        HWND window;
        UINT_PTR id;
        UINT elapse;
        TIMERPROC proc;
        uint64_t due;
    };
    // From the input queue, only messages of inputKinds.
    bool takePosted(std::deque<MSG>& from, MSG& msg, HWND filter, UINT filterMin, UINT filterMax, bool remove,
                    DWORD inputKinds);
    void trackKeys(const MSG& msg);

    const DWORD mThread;
    std::mutex mMutex;
    std::condition_variable mWake;
    uint64_t mChanges = 0;
    bool mAlive = true;
    std::deque<std::shared_ptr<ZsSentMessage>> mSent;
    std::deque<MSG> mPosted;
    std::deque<MSG> mInput;
    bool mQuit = false;
    int mQuitCode = 0;
    std::vector<Timer> mTimers;
    BYTE mKeys[256] = {};
};
