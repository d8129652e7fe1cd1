/*
 * Checks a recursive monitor with wait and notify, using real threads. Cases that need a thread to
 * be waiting spin on the reported waiter count before they notify, so they do not depend on
 * sleeping for long enough.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ZptErrorCapture.h"
#include "ZptSpinUntil.h"
#include "ZptWaitNotify.h"

namespace {

TEST(ZptWaitNotify, WaitReleasesEveryLevelOfTheHoldersRecursion) {
    ZptWaitNotify monitor;
    bool ready = false;  // guarded by the monitor
    ZptResult result = 0;

    std::thread waiter([&] {
        monitor.lock();
        monitor.lock();  // as a caller that re-enters under its own lock
        while (!ready) result = monitor.wait(ZPT_WAIT_FOREVER);
        EXPECT_TRUE(monitor.isHeldByCurrentThread());
        monitor.unlock();
        EXPECT_TRUE(monitor.isHeldByCurrentThread());  // both levels came back
        monitor.unlock();
        EXPECT_FALSE(monitor.isHeldByCurrentThread());
    });
    // Without this the test could set ready before the waiter first looks at it, and wait would
    // not be called at all.
    ASSERT_TRUE(ZptSpinUntil([&] { return monitor.getWaiterCount() == 1; }));
    monitor.lock();  // must not deadlock on the waiter's second level
    ready = true;
    monitor.notify();
    monitor.unlock();
    waiter.join();
    EXPECT_EQ(result, ZPT_OK);
}

TEST(ZptWaitNotify, TimeOutAndImmediateForms) {
    ZptWaitNotify monitor;
    monitor.lock();
    EXPECT_EQ(monitor.wait(0), ZPT_TIMEOUT);
    EXPECT_EQ(monitor.wait(10), ZPT_TIMEOUT);
    EXPECT_TRUE(monitor.isHeldByCurrentThread());  // held again after the time-out
    monitor.unlock();
}

TEST(ZptWaitNotify, NotifyWakesOneAndNotifyAllWakesEveryWaiter) {
    constexpr int kWaiters = 4;
    ZptWaitNotify monitor;
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i)
        threads.emplace_back([&] {
            monitor.lock();
            if (monitor.wait(ZPT_WAIT_FOREVER) == ZPT_OK) woken++;
            monitor.unlock();
        });
    ASSERT_TRUE(ZptSpinUntil([&] { return monitor.getWaiterCount() == kWaiters; }));
    monitor.lock();
    monitor.notify();
    // The woken waiter leaves the count inside notify, before it can run, as the monitor is still
    // held here: 4 becomes 3.
    EXPECT_EQ(monitor.getWaiterCount(), uint32_t(kWaiters - 1));
    monitor.unlock();
    ASSERT_TRUE(ZptSpinUntil([&] { return woken.load() == 1; }));
    // Called without holding the monitor; the other three are already waiting, so none can miss
    // it.
    monitor.notifyAll();
    for (auto& t : threads) t.join();
    EXPECT_EQ(woken.load(), kWaiters);
}

// The refused wait and the refused unlock report one error each.
TEST(ZptWaitNotify, WaitWithoutHoldingIsRefused) {
    ZptErrorCapture errors;
    ZptWaitNotify monitor;
    EXPECT_EQ(monitor.wait(ZPT_WAIT_FOREVER), ZPT_BAD_CALL);
    monitor.unlock();
    EXPECT_EQ(errors.count(), 2u);
}

TEST(ZptWaitNotify, CopiesAreIndependentMonitors) {
    ZptWaitNotify a;
    a.lock();
    ZptWaitNotify b(a);
    EXPECT_FALSE(b.isHeldByCurrentThread());
    // A second thread has to ask, because the monitor is recursive and its holder could lock it
    // again.
    std::thread other([&] {
        EXPECT_TRUE(b.tryLock());
        EXPECT_FALSE(a.tryLock());
        b.unlock();
    });
    other.join();
    a.unlock();
}

}  // namespace
