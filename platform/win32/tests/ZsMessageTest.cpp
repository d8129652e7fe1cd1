/*
 * Exercises the message side of the Win32 layer: creating and destroying windows, sending and
 * posting across threads, waits, events, paints, timers, mouse and key input, and coordinate
 * mapping. The tests act through Win32 calls, or inject input and clock steps through
 * ZsTestDriver, then pump the queue and compare what the fixture recorded. A handler set with
 * setHandler answers a message by returning true with a result. take() hands over what was heard
 * so far and starts afresh, so tests call it after their setup to drop the creation messages.
 * Cross-thread tests use latches and pending-send counts to fix the order of events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "ZsWindowFixture.h"

namespace {

class ZsMessageTest : public ZsWindowFixture {};

// Reduces a recording to its message numbers, in order, so a whole sequence can be compared in one
// expectation.
std::vector<UINT> messagesOf(const std::vector<ZsHeard>& heard) {
    std::vector<UINT> out;
    for (const ZsHeard& h : heard) out.push_back(h.message);
    return out;
}

TEST_F(ZsMessageTest, CreationSendsCreateSizeMoveBeforeReturning) {
    int param = 5;
    const CREATESTRUCTA* seen = nullptr;
    LPVOID seenParam = nullptr;
    // seen points at the CREATESTRUCTA passed with WM_CREATE, which is meant to be read only while
    // that message is handled. The creation parameter is therefore copied out to seenParam here.
    setHandler([&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
        if (message == WM_CREATE) {
            seen = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            seenParam = seen->lpCreateParams;
        }
        // Returning false leaves the message to the default handling, so watching WM_CREATE does
        // not change the outcome of the creation.
        return false;
    });
    HWND w = CreateWindowExA(0, kClass, "t", WS_OVERLAPPEDWINDOW, 30, 40, 320, 200, nullptr, nullptr, nullptr, &param);
    // The window was created directly and not through topLevel(), so it is entered in the
    // fixture's list by hand, ahead of the assertion that may leave the test.
    mTopLevels.push_back(w);
    ASSERT_NE(w, nullptr);
    std::vector<ZsHeard> heard = take();
    EXPECT_EQ(messagesOf(heard), (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_MOVE}));
    EXPECT_EQ(seenParam, &param);
    // The low word is the width and the high word the height: 200 * 65536 + 320. The client size
    // equals the size asked for, so a WS_OVERLAPPEDWINDOW window loses nothing to a frame here.
    EXPECT_EQ(heard[1].lParam, MAKELPARAM(320, 200));
    EXPECT_EQ(heard[2].lParam, MAKELPARAM(30, 40));

    // -1 from WM_CREATE fails the creation.
    setHandler([](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        // The result is written for each message, but the handler claims only WM_CREATE, so -1 is
        // the answer to that one alone.
        result = -1;
        return message == WM_CREATE;
    });
    HWND refused = CreateWindowExA(0, kClass, "t", WS_CHILD, 0, 0, 10, 10, w, nullptr, nullptr, nullptr);
    EXPECT_EQ(refused, nullptr);
    heard = take();
    ASSERT_FALSE(heard.empty());
    // The failed call returned no handle, so the recording is the one place the test can get it
    // from. That handle must already be dead.
    EXPECT_FALSE(IsWindow(heard.front().window));
    // The refusal comes before WM_SIZE and WM_MOVE, so neither is heard. WM_DESTROY still comes,
    // which lets a window procedure release what it set up during WM_CREATE.
    EXPECT_EQ(messagesOf(heard), (std::vector<UINT>{WM_CREATE, WM_DESTROY}));

    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "t", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // The error code is read straight after the failing call, since a later API call may overwrite
    // it.
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    EXPECT_EQ(CreateWindowExA(0, kClass, "t", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
    EXPECT_FALSE(UnregisterClassA(kClass, nullptr));  // it still has a window
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
}

// A parent that destroys its child when it hears WM_DESTROY (a control taking its view's
// windows down) destroys it then and there: the child hears WM_DESTROY once, before the
// owner's state goes, and never again.
TEST_F(ZsMessageTest, AChildDestroyedFromItsParentsDestroyIsGoneAtOnce) {
    HWND parent = topLevel(0, 0, 100, 100);
    HWND inner = child(parent, 0, 0, 50, 50);
    HWND innermost = child(inner, 0, 0, 10, 10);
    take();
    bool goneAtOnce = false;
    setHandler([&](HWND window, UINT message, WPARAM, LPARAM, LRESULT&) {
        if (window == parent && message == WM_DESTROY) {
            // This call is nested inside the DestroyWindow of the parent. Both handles are tested
            // before the handler returns, so a destroy that was merely queued for later would
            // leave goneAtOnce false.
            EXPECT_TRUE(DestroyWindow(inner));
            goneAtOnce = !IsWindow(inner) && !IsWindow(innermost);
        }
        return false;
    });
    ASSERT_TRUE(DestroyWindow(parent));
    EXPECT_TRUE(goneAtOnce);
    std::vector<ZsHeard> heard = take({WM_DESTROY});
    std::vector<HWND> order;
    for (const ZsHeard& h : heard) order.push_back(h.window);
    // Comparing the full list also catches repeats: if the outer destroy went over its children
    // again after the handler returned, inner or innermost would appear twice.
    EXPECT_EQ(order, (std::vector<HWND>{parent, inner, innermost}));
    EXPECT_FALSE(IsWindow(parent));
    // The parent is already destroyed, so it is taken out of the fixture's list of windows.
    mTopLevels.clear();
}

TEST_F(ZsMessageTest, DestroyedChildrenStayInvalidAfterSlotsAreReused) {
    HWND parent = topLevel(0, 0, 100, 100);
    HWND a = child(parent, 0, 0, 10, 10);
    HWND b = child(parent, 10, 0, 10, 10);
    HWND grand = child(a, 1, 1, 5, 5);
    // A non-zero value is stored so that the 0 read back after the destruction shows that the old
    // data can no longer be reached.
    SetWindowLongPtrA(grand, GWLP_USERDATA, 77);
    take();

    // A window can be destroyed only by the thread that made it. The last error is kept per
    // thread, so it has to be checked inside the lambda and not after the join.
    std::thread([&] {
        EXPECT_FALSE(DestroyWindow(parent));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }).join();
    EXPECT_TRUE(IsWindow(parent));

    ASSERT_TRUE(DestroyWindow(parent));
    std::vector<ZsHeard> heard = take({WM_DESTROY});
    // One WM_DESTROY each for parent, a, b and grand. Only the parent's place is checked; the
    // order among the descendants is left open.
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].window, parent);  // the parent hears it first
    for (HWND gone : {parent, a, b, grand}) EXPECT_FALSE(IsWindow(gone));

    std::vector<HWND> fresh;
    // Twelve new windows are more than the four just destroyed, so freed slots get every chance to
    // be taken again. A new handle must still differ from each old one.
    for (int i = 0; i < 12; ++i) fresh.push_back(topLevel(0, 0, 5, 5, WS_OVERLAPPEDWINDOW));
    for (HWND gone : {parent, a, b, grand}) {
        EXPECT_FALSE(IsWindow(gone));
        EXPECT_EQ(std::count(fresh.begin(), fresh.end(), gone), 0);
    }
    // GetWindowLongPtrA returns 0 both for a stored zero and for a failure. Clearing the error
    // first makes the code read afterwards belong to this call.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrA(grand, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageA(a, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(b, WM_USER, 0, 0));
}

// A thread that owns one window and pumps until told to quit.
class Owner {
public:
    explicit Owner(std::function<void()> beforePump = nullptr) {
        // The constructor returns only after the thread has written mWindow and mId. This wait
        // also keeps the latch, a local captured by reference, alive until it has been counted
        // down.
        std::latch made(1);
        // beforePump is captured by value because it runs after the latch opens, when the
        // constructor and its parameter may already be gone.
        mThread = std::thread([this, &made, beforePump] {
            // The window is created on the new thread because a window belongs to the thread that
            // creates it, and that thread has to serve its messages.
            mWindow = CreateWindowExA(0, "ZsRecorder", "owned", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                      nullptr, nullptr);
            mId = GetCurrentThreadId();
            // The latch opens before beforePump runs, so a beforePump that blocks holds up the
            // pump but not the constructor.
            made.count_down();
            if (beforePump) beforePump();
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        });
        made.wait();
    }
    ~Owner() {
        // WM_QUIT makes GetMessageA return 0, which ends the loop and lets the join finish. A
        // beforePump that is still blocked would make this destructor wait for it.
        PostThreadMessageA(mId, WM_QUIT, 0, 0);
        mThread.join();
    }
    // Can be read without a lock: both fields are written before the latch opens and are not
    // changed afterwards.
    HWND window() const { return mWindow; }
    DWORD id() const { return mId; }

private:
    // Started by assignment in the constructor body, not in an initialiser. By then mWindow and
    // mId, declared after it, have their defaults, so these cannot overwrite what the thread
    // stores.
    std::thread mThread;
    HWND mWindow = nullptr;
    DWORD mId = 0;
};

TEST_F(ZsMessageTest, CrossThreadSendRunsOnTheOwnerAndAnswers) {
    setHandler([](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        // Doubling wParam shows that the argument got there and the result came back: 21 sent
        // gives 42.
        result = static_cast<LRESULT>(wParam * 2);
        return message == WM_USER + 5;
    });
    DWORD ownerThread;
    std::vector<ZsHeard> heard;
    {
        Owner owner;
        // Kept outside the block because owner, and its thread, are gone by the time the recording
        // is checked.
        ownerThread = owner.id();
        take();
        // The send returns only after the owner's thread has handled it, so the recording is
        // complete on the next line without further waiting.
        EXPECT_EQ(SendMessageA(owner.window(), WM_USER + 5, 21, 0), 42);
        heard = take({WM_USER + 5});
    }
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].thread, ownerThread);
    EXPECT_NE(heard[0].thread, GetCurrentThreadId());
}

TEST_F(ZsMessageTest, SendToAWindowDestroyedMeanwhileAnswersZero) {
    setHandler([](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        // 99 is what the sender would get if the handler ran, which tells a delivered message
        // apart from the expected 0.
        result = 99;
        return message == WM_USER + 6;
    });
    std::latch release(1);
    HWND doomed = nullptr;
    {
        // The owner reads doomed only after release.wait() returns, and the test sets it before
        // count_down(), so the latch orders the two accesses.
        Owner owner([&] {
            release.wait();  // not pumping while the send arrives
            DestroyWindow(doomed);
        });
        doomed = owner.window();
        LRESULT answer = -1;
        // The send blocks until it is answered, so it needs its own thread; this one has to stay
        // free to open the latch. The answer starts at -1, so 0 can come only from the send.
        std::thread sender([&] { answer = SendMessageA(doomed, WM_USER + 6, 0, 0); });
        // The latch may open only once the send is waiting in the owner's queue. Otherwise the
        // window could be destroyed first, and the test would cover a send to a dead handle
        // instead.
        ASSERT_TRUE(zsSpinUntil([&] { return ZsTestDriver::pendingSends(owner.id()) == 1; }));
        release.count_down();
        sender.join();
        EXPECT_EQ(answer, 0);
    }
    EXPECT_TRUE(take({WM_USER + 6}).empty());

    // A window whose thread ended is gone with it, and sends to it answer 0.
    HWND orphan;
    {
        Owner owner;
        orphan = owner.window();
    }
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_EQ(SendMessageA(orphan, WM_USER + 6, 0, 0), 0);
}

TEST_F(ZsMessageTest, TwoThreadsSendingToEachOtherBothFinish) {
    std::atomic<HWND> windows[2] = {nullptr, nullptr};
    std::latch ready(2);
    std::atomic<LRESULT> answers[2] = {0, 0};
    setHandler([](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        // Each side sends its index plus one, so side 0 gets 1 + 100 = 101 and side 1 gets 102. No
        // answer is 0, which leaves 0 free to mean "not answered yet".
        result = static_cast<LRESULT>(wParam + 100);
        return message == WM_USER + 7;
    });
    auto run = [&](int me) {
        windows[me] = CreateWindowExA(0, kClass, "peer", WS_OVERLAPPEDWINDOW, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                                      nullptr);
        // Both windows must exist before either thread sends, as each reads the other's handle
        // next.
        ready.arrive_and_wait();
        // Both threads may be blocked here at once. They get through only if a thread waiting for
        // its own answer still serves the sends that reach it.
        answers[me] = SendMessageA(windows[1 - me], WM_USER + 7, static_cast<WPARAM>(me + 1), 0);
        // Serve the peer's send until it has been answered too.
        zsSpinUntil([&] { return ZsTestDriver::pumpUntilIdle() >= 0 && answers[1 - me] != 0; });
        // Destroying the window before the peer has its answer would turn that answer into 0. It
        // is done here because only the creating thread may do it.
        DestroyWindow(windows[me]);
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(answers[0], 101);
    EXPECT_EQ(answers[1], 102);
}

TEST_F(ZsMessageTest, PostedPointersArriveInOrderBeforePaint) {
    HWND w = topLevel(0, 0, 50, 50);
    // Uses up the first paint and anything else left from the creation, so the count below covers
    // only what this test queues.
    ZsTestDriver::pumpUntilIdle();
    struct Payload {
        int value;
    } payloads[3] = {{1}, {2}, {3}};
    // Invalidated before anything is posted, so WM_PAINT coming last shows its lower rank and not
    // its time of arrival.
    InvalidateRect(w, nullptr, FALSE);
    for (Payload& p : payloads) ASSERT_TRUE(PostMessageA(w, WM_USER + 1, 0, reinterpret_cast<LPARAM>(&p)));
    DWORD me = GetCurrentThreadId();
    // Joined at once, so this fourth post is in the queue before the reading starts and its place
    // after the three others is certain.
    std::thread([me, &payloads] { PostThreadMessageA(me, WM_USER + 2, 0, reinterpret_cast<LPARAM>(&payloads[2])); })
        .join();
    EXPECT_FALSE(PostThreadMessageA(0x7ffffff0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

    std::vector<MSG> got;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        got.push_back(msg);
        // The paint has to be dispatched as well: WM_PAINT keeps coming back until the window is
        // validated, so a loop that only removed messages would not end.
        DispatchMessageA(&msg);
    }
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].message, WM_USER + 1);
        // The message carries just the address, so the payloads have to live until it is read.
        // Values 1, 2, 3 in turn show the order of posting.
        EXPECT_EQ(reinterpret_cast<Payload*>(got[i].lParam)->value, i + 1);
    }
    EXPECT_EQ(got[3].message, WM_USER + 2);
    // A message posted to a thread has no window, so hwnd is null.
    EXPECT_EQ(got[3].hwnd, nullptr);
    EXPECT_EQ(got[4].message, WM_PAINT);
}

TEST_F(ZsMessageTest, ThreadCallsRunOnTheirThreadInPostOrder) {
    struct Record {
        std::vector<std::pair<int, DWORD>> calls;
    } record;
    struct Call {
        Record* record;
        int value;
    } calls[] = {{&record, 1}, {&record, 2}};
    // The lambda captures nothing; what it needs comes through the context pointer. It notes the
    // thread it runs on, which the last expectation compares with this thread.
    auto run = [](void* context) {
        auto* call = static_cast<Call*>(context);
        call->record->calls.emplace_back(call->value, GetCurrentThreadId());
    };
    DWORD me = GetCurrentThreadId();
    MSG msg;
    // A thread's queue is made by its first look at it.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    std::thread([&] {
        EXPECT_TRUE(ZsPostThreadCall(me, run, &calls[0]));
        // An ordinary message goes between the two calls to show that calls and posts share one
        // queue: neither kind overtakes the other.
        EXPECT_TRUE(PostThreadMessageA(me, WM_USER + 3, 0, 0));
        EXPECT_TRUE(ZsPostThreadCall(me, run, &calls[1]));
    }).join();
    EXPECT_FALSE(ZsPostThreadCall(0x7ffffff0, run, &calls[0]));
    EXPECT_FALSE(ZsPostThreadCall(me, nullptr, &calls[0]));
    EXPECT_TRUE(record.calls.empty()) << "a call ran before its thread dispatched it";

    std::vector<UINT> seen;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        seen.push_back(msg.message);
        // Dispatching is what runs a call. Removing the message with PeekMessageA alone would
        // leave record.calls empty.
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(seen, (std::vector<UINT>{ZS_WM_THREADCALL, WM_USER + 3, ZS_WM_THREADCALL}));
    EXPECT_EQ(record.calls, (std::vector<std::pair<int, DWORD>>{{1, me}, {2, me}}));
}

TEST_F(ZsMessageTest, MessageWaitEndsOnAPostOrAfterItsTimeout) {
    ZsTestDriver::pumpUntilIdle();
    // Nothing queued: the wait times out, also on the manual clock.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
    // A message posted from another thread while waiting ends an unlimited wait; it stays queued.
    DWORD me = GetCurrentThreadId();
    std::thread poster([me] {
        // The pause makes it likely that the wait has begun before the post. If the post comes
        // first, the wait still ends with the same result.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostThreadMessageA(me, WM_USER + 3, 7, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    poster.join();
    MSG msg;
    // The wait only reports the message and does not remove it, so it is taken here. Left queued,
    // it would also end the later wait that is meant to end on the paint.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3u);
    EXPECT_EQ(msg.wParam, 7u);
    // A window with something to paint counts as a message.
    HWND w = topLevel(0, 0, 20, 20);
    InvalidateRect(w, nullptr, FALSE);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    HANDLE handle = nullptr;
    // A null handle fails the whole wait, even though the pending paint could have ended it.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
}

// A thread waiting for another (a blocking call) serves sends and posts but leaves paints
// and input to its own loop.
TEST_F(ZsMessageTest, PeeksAndWaitsTakeOnlyTheKindsAskedFor) {
    HWND w = topLevel(0, 0, 50, 50);
    // Keys go to the window with the focus, so without this the injected key would not reach w.
    SetFocus(w);
    ZsTestDriver::pumpUntilIdle();
    DWORD me = GetCurrentThreadId();
    // A posted message, a key and a due timer queued ahead of a paint.
    InvalidateRect(w, nullptr, FALSE);
    ASSERT_TRUE(PostThreadMessageA(me, WM_USER + 8, 0, 0));
    ZsTestDriver::keyDown('B');
    ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
    // Brings the manual clock exactly to the timer's due time of 100, so the timer is ready
    // without any real waiting.
    ZsTestDriver::advanceClock(100);
    // The rows depend on their order, since most of them remove what they find. The paint is only
    // looked at. With paints and posts both asked for, the post wins. Once that is gone, asking
    // for posts alone gives the due timer, so timers count as posted messages.
    struct Case {
        UINT flags;
        UINT message;
    };
    const Case cases[] = {
        {PM_NOREMOVE | PM_QS_PAINT, WM_PAINT},
        {PM_REMOVE | PM_QS_INPUT, WM_KEYDOWN},
        {PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE, WM_USER + 8},
        {PM_REMOVE | PM_QS_POSTMESSAGE, WM_TIMER},
    };
    MSG msg;
    for (const Case& c : cases) {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, c.flags)) << std::hex << c.flags;
        EXPECT_EQ(msg.message, c.message) << std::hex << c.flags;
    }
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE | PM_QS_INPUT));
    // Only the paint is left: it ends the waits that ask for it alone.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT & ~QS_PAINT), WAIT_TIMEOUT);
    // A mask of 0 asks for nothing, so even the waiting paint does not end the wait.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_PAINT), WAIT_OBJECT_0);

    // A send is served only where sends are asked for.
    setHandler([](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        result = 5;
        return message == WM_USER + 9;
    });
    std::atomic<LRESULT> answer{-1};
    std::thread sender([&] { answer = SendMessageA(w, WM_USER + 9, 0, 0); });
    // Wait until the send is really queued; otherwise the next peek could find no send simply
    // because none had arrived yet.
    ASSERT_TRUE(zsSpinUntil([&] { return ZsTestDriver::pendingSends(me) == 1; }));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE | PM_QS_INPUT));
    // The paint ends this wait. The send was not asked for, and the next line shows it still
    // pending.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE | QS_PAINT), WAIT_OBJECT_0);
    EXPECT_EQ(ZsTestDriver::pendingSends(me), 1u);
    // Returns FALSE although it did work: a send is handled inside the peek and is not returned as
    // a message. The sender can be joined only after this, as it blocks until it is served.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE));
    sender.join();
    EXPECT_EQ(answer.load(), 5);

    // Waiting for a thread that sends before it finishes: its send is served, the paint
    // does not end the wait, and it stays for the loop.
    HANDLE finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Reset so that the 5 from the first send cannot pass for an answer to the second.
    answer = -1;
    std::thread worker([&] {
        // The event is set only after the send is answered, so a wait that did not serve sends
        // would hang here.
        answer = SendMessageA(w, WM_USER + 9, 0, 0);
        SetEvent(finished);
    });
    // WAIT_OBJECT_0 names the event at index 0. Had a message ended the wait, the result would be
    // WAIT_OBJECT_0 + 1, one past the single handle.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &finished, FALSE, INFINITE, QS_POSTMESSAGE | QS_SENDMESSAGE), WAIT_OBJECT_0);
    worker.join();
    EXPECT_EQ(answer.load(), 5);
    EXPECT_TRUE(CloseHandle(finished));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    KillTimer(w, 7);
}

TEST_F(ZsMessageTest, EventsEndAMessageWaitAndAutoResetOnesLetOneWaitThrough) {
    ZsTestDriver::pumpUntilIdle();
    HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    HANDLE automatic = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(manual && automatic);
    // The order matters: with both events set, the lower index answers, which is the automatic
    // one.
    HANDLE both[2] = {automatic, manual};
    // A manual event stays set until reset; the first set handle answers.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(automatic));
    EXPECT_TRUE(SetEvent(manual));
    // Both are set, so index 0 answers. That wait resets the automatic event, and the next line,
    // which passes only that handle, times out.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, both, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT) << "reset by the wait";
    EXPECT_TRUE(ResetEvent(manual));

    // A message counts after the events, and stays queued.
    DWORD me = GetCurrentThreadId();
    ASSERT_TRUE(PostThreadMessageA(me, WM_USER + 4, 0, 0));
    // With two handles, a message is reported as index 2, one past the last handle.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 2);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 4u);

    // Set by another thread, before or during an unlimited wait: the wait ends on it.
    std::thread setter([automatic] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(automatic);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &automatic, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    setter.join();
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "setting an event posts nothing";

    // Refusals.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, TRUE, 0, QS_ALLINPUT), WAIT_FAILED) << "waitAll";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The array holds just two handles, so the count has to be refused before the handles are
    // read.
    EXPECT_EQ(MsgWaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, both, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "named"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(automatic));
    // A closed handle is never taken for a later event.
    HANDLE later = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_FALSE(CloseHandle(manual));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(automatic));
    EXPECT_FALSE(ResetEvent(automatic));
    EXPECT_EQ(MsgWaitForMultipleObjects(2, both, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &later, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(later));
}

TEST_F(ZsMessageTest, PaintIsOnePerWindowAndRepeatsUntilValidated) {
    HWND w = topLevel(0, 0, 100, 100);
    ZsTestDriver::pumpUntilIdle();
    take();
    RECT paint{};
    setHandler([&](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
        // Everything but WM_PAINT is left to the default handling.
        if (message != WM_PAINT) return false;
        PAINTSTRUCT ps;
        // BeginPaint reports the area to repaint and marks it valid, so one dispatch is enough
        // here.
        BeginPaint(w, &ps);
        paint = ps.rcPaint;
        EndPaint(w, &ps);
        return true;
    });
    RECT a{10, 10, 20, 20}, b{50, 60, 70, 80};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    // The areas merge into the smallest rectangle around them: (10,10)-(20,20) with
    // (50,60)-(70,80) gives (10,10)-(70,80). Adding the first again changes nothing, and there is
    // still one WM_PAINT.
    InvalidateRect(w, &a, FALSE);
    EXPECT_EQ(ZsTestDriver::pumpUntilIdle(), 1);
    EXPECT_EQ(take({WM_PAINT}).size(), 1u);
    EXPECT_EQ(paint.left, 10);
    EXPECT_EQ(paint.top, 10);
    EXPECT_EQ(paint.right, 70);
    EXPECT_EQ(paint.bottom, 80);

    // Not validated: WM_PAINT comes again.
    setHandler([](HWND, UINT message, WPARAM, LPARAM, LRESULT&) { return message == WM_PAINT; });
    InvalidateRect(w, nullptr, FALSE);
    MSG msg;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_PAINT);
        DispatchMessageA(&msg);
    }
    // Only this clears the pending paint, since the handler above claims WM_PAINT without
    // validating.
    ValidateRect(w, nullptr);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    // Hidden windows are not painted.
    ShowWindow(w, SW_HIDE);
    InvalidateRect(w, nullptr, FALSE);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(ZsMessageTest, TimersFireOncePerDueTimeOnTheManualClock) {
    HWND w = topLevel(0, 0, 10, 10, WS_OVERLAPPEDWINDOW);
    ZsTestDriver::pumpUntilIdle();
    take();
    EXPECT_EQ(SetTimer(w, 1000, 100, nullptr), 1000u);
    EXPECT_EQ(SetTimer(w, 1002, 350, nullptr), 1002u);
    // Pumps until idle, then returns the ids of the timers heard since the last take, in the order
    // they fired.
    auto timers = [] {
        ZsTestDriver::pumpUntilIdle();
        std::vector<WPARAM> ids;
        for (const ZsHeard& h : take({WM_TIMER})) ids.push_back(h.wParam);
        return ids;
    };
    // One short of the period: nothing may fire at 99, and the next step to 100 is exactly the due
    // time.
    ZsTestDriver::advanceClock(99);
    EXPECT_TRUE(timers().empty());
    ZsTestDriver::advanceClock(1);
    EXPECT_EQ(timers(), (std::vector<WPARAM>{1000}));
    EXPECT_TRUE(timers().empty());
    ZsTestDriver::advanceClock(250);  // 350: 1000 is overdue twice but pending once
    EXPECT_EQ(timers(), (std::vector<WPARAM>{1000, 1002}));
    EXPECT_TRUE(KillTimer(w, 1000));
    EXPECT_FALSE(KillTimer(w, 1000));
    // Timer 1002 has passed several due times by now but still fires once, and the killed timer
    // stays silent.
    ZsTestDriver::advanceClock(1000);
    EXPECT_EQ(timers(), (std::vector<WPARAM>{1002}));

    // A waiting GetMessage wakes when the manual clock reaches a timer.
    std::thread mover([] {
        // A step of one full period of timer 1002, so it is due afterwards whatever part of the
        // period had already passed.
        ZsTestDriver::advanceClock(350);
    });
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    mover.join();
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 1002u);
}

TEST_F(ZsMessageTest, CaptureGivesNegativeClientCoordinates) {
    HWND top = topLevel(100, 100, 200, 200);
    HWND inner = child(top, 10, 10, 50, 50);
    ZsTestDriver::pumpUntilIdle();
    take();
    ZsTestDriver::pointerButton(0, true, 120, 125);
    ZsTestDriver::pumpUntilIdle();
    std::vector<ZsHeard> heard = take({WM_LBUTTONDOWN, WM_MOUSEMOVE});
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].window, inner);
    // The child's origin on the screen is (100 + 10, 100 + 10) = (110, 110), so a press at (120,
    // 125) is at (10, 15) inside it.
    EXPECT_EQ(GET_X_LPARAM(heard[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(heard[0].lParam), 15);
    EXPECT_EQ(heard[0].wParam & MK_LBUTTON, MK_LBUTTON);
    // GetKeyState sets the high bit of a signed 16-bit value while the key is down, so a negative
    // value means pressed.
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);

    SetCapture(inner);
    ZsTestDriver::pointerMove(50, 60);  // outside both windows
    ZsTestDriver::pumpUntilIdle();
    heard = take({WM_MOUSEMOVE});
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].window, inner);
    // 50 - 110 = -60 and 60 - 110 = -50. GET_X_LPARAM keeps the sign; read as an unsigned word,
    // the first would be 65476.
    EXPECT_EQ(GET_X_LPARAM(heard[0].lParam), -60);
    EXPECT_EQ(GET_Y_LPARAM(heard[0].lParam), -50);

    ReleaseCapture();
    ZsTestDriver::pointerMove(50, 60);
    // (290, 290) is within the top window, which ends at 300, but outside the child, which ends at
    // 160. Without the capture, the move therefore goes to top.
    ZsTestDriver::pointerMove(290, 290);
    ZsTestDriver::pumpUntilIdle();
    heard = take({WM_MOUSEMOVE});
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].window, top);
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 290);
}

TEST_F(ZsMessageTest, HeldKeyGivesOneFreshDownThenRepeats) {
    HWND w = topLevel(0, 0, 50, 50);
    SetFocus(w);
    ZsTestDriver::pumpUntilIdle();
    take();
    ZsTestDriver::keyDown('A');
    ZsTestDriver::keyRepeat('A', 3);
    ZsTestDriver::keyUp('A');
    ZsTestDriver::pumpUntilIdle();
    std::vector<ZsHeard> heard = take({WM_KEYDOWN, WM_KEYUP, WM_CHAR});
    // Four downs, one fresh and three repeated, with four characters and one key up make nine.
    ASSERT_EQ(heard.size(), 9u);  // each down also gives a character
    std::vector<ZsHeard> downs;
    for (const ZsHeard& h : heard)
        if (h.message == WM_KEYDOWN) downs.push_back(h);
    ASSERT_EQ(downs.size(), 4u);
    // Bit 30 tells whether the key was already down before this message: clear on the first press,
    // set on the repeats.
    EXPECT_EQ(downs[0].lParam & (1 << 30), 0);
    for (int i = 1; i < 4; ++i) EXPECT_NE(downs[i].lParam & (1 << 30), 0);
    EXPECT_EQ(heard.back().message, WM_KEYUP);
    EXPECT_NE(static_cast<DWORD>(heard.back().lParam) & 0xC0000000u, 0u);
    EXPECT_EQ(heard[1].message, WM_CHAR);
    EXPECT_EQ(heard[1].wParam, static_cast<WPARAM>('a'));
    EXPECT_GE(GetKeyState('A'), 0);
}

TEST_F(ZsMessageTest, DoubleClicksOnlyForClassesThatAskForThem) {
    HWND plain = topLevel(0, 0, 100, 100);
    HWND dbl = topLevel(200, 0, 100, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE, kDoubleClass);
    ZsTestDriver::pumpUntilIdle();
    take();
    std::vector<UINT> buttons{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
    ZsTestDriver::click(0, 10, 10);
    // The clock has not moved and the clicks are two pixels apart, so time and distance would
    // allow a double click. Only the window's class prevents it.
    ZsTestDriver::click(0, 12, 12);
    ZsTestDriver::pumpUntilIdle();
    EXPECT_EQ(messagesOf(take(buttons)), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));

    ZsTestDriver::click(0, 210, 10);
    ZsTestDriver::advanceClock(200);
    ZsTestDriver::click(0, 213, 13);  // within 500 ms and 4 pixels
    ZsTestDriver::advanceClock(600);
    ZsTestDriver::click(0, 213, 13);  // too late
    ZsTestDriver::advanceClock(100);
    // In time, but 220 - 213 = 7 pixels away from the last click, so it counts as a new single
    // click.
    ZsTestDriver::click(0, 220, 13);  // too far
    ZsTestDriver::pumpUntilIdle();
    std::vector<ZsHeard> heard = take(buttons);
    EXPECT_EQ(messagesOf(heard),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN,
                                 WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(heard[2].window, dbl);
    (void)plain;
}

TEST_F(ZsMessageTest, GrandchildCoordinatesMapToTheScreen) {
    HWND top = topLevel(100, 50, 300, 300);
    HWND mid = child(top, 10, 20, 100, 100);
    HWND grand = child(mid, 3, 4, 20, 20);
    POINT p{1, 1};
    // The grandchild's origin on the screen is (100 + 10 + 3, 50 + 20 + 4) = (113, 74), so (1, 1)
    // maps to (114, 75). Seen from mid, whose origin is (110, 70), that is (4, 5).
    ASSERT_TRUE(ClientToScreen(grand, &p));
    EXPECT_EQ(p.x, 114);
    EXPECT_EQ(p.y, 75);
    ASSERT_TRUE(ScreenToClient(mid, &p));
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 5);
    POINT q{0, 0};
    // The return value packs the shift applied to the points: 10 + 3 = 13 across in the low word,
    // 20 + 4 = 24 down in the high word.
    EXPECT_EQ(MapWindowPoints(grand, top, &q, 1), MAKELONG(13, 24));
    EXPECT_EQ(q.x, 13);
    RECT r;
    ASSERT_TRUE(GetWindowRect(grand, &r));
    EXPECT_EQ(r.left, 113);
    EXPECT_EQ(r.bottom, 94);
    EXPECT_EQ(GetParent(grand), mid);
    EXPECT_EQ(GetParent(top), nullptr);

    // Moving a child tells it its new size and place.
    take();
    MoveWindow(mid, 5, 6, 80, 90, TRUE);
    std::vector<ZsHeard> heard = take({WM_SIZE, WM_MOVE});
    ASSERT_EQ(heard.size(), 2u);
    // A move reports the place before the size, the reverse of the order at creation.
    EXPECT_EQ(heard[0].message, WM_MOVE);
    EXPECT_EQ(heard[1].lParam, MAKELPARAM(80, 90));
    GetClientRect(mid, &r);
    EXPECT_EQ(r.right, 80);
    q = POINT{0, 0};
    ASSERT_TRUE(ClientToScreen(grand, &q));
    // The grandchild was not moved itself; its place on the screen follows its parent's new
    // offset.
    EXPECT_EQ(q.x, 100 + 5 + 3);
}

}  // namespace
