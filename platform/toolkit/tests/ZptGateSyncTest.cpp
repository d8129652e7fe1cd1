/*
 * GoogleTest cases for two thread signals. The gate stays open for all waiters until closed, while
 * the sync lock lets a single wait through per signal. Timeouts of 0 poll without blocking, and
 * real threads test the wake-ups.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ZptGateLock.h"
#include "ZptSpinUntil.h"
#include "ZptSyncLock.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(ZptGateLock, MadeClosedAndTimesOutAfterTheLimit) {
    ZptGateLock* gate = ZptGateLock::create();
    EXPECT_FALSE(gate->isOpen());
    auto start = Clock::now();
    EXPECT_EQ(gate->wait(50), ZPT_TIMEOUT);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // The lower bound proves the full wait; the generous upper one tolerates a busy machine.
    EXPECT_GE(elapsed.count(), 50);
    EXPECT_LT(elapsed.count(), 5000);
    EXPECT_EQ(gate->wait(0), ZPT_TIMEOUT);
    delete gate;
}

TEST(ZptGateLock, OpenGateLetsEveryWaitPass) {
    ZptGateLock gate;
    gate.open();
    EXPECT_EQ(gate.wait(0), ZPT_OK);
    EXPECT_EQ(gate.wait(ZPT_WAIT_FOREVER), ZPT_OK);
    gate.close();
    EXPECT_EQ(gate.wait(0), ZPT_TIMEOUT);
}

TEST(ZptGateLock, OpenReleasesEveryWaiterEvenIfClosedAgainAtOnce) {
    constexpr int kWaiters = 6;
    ZptGateLock gate;
    std::vector<std::thread> threads;
    std::atomic<int> passed{0};
    for (int i = 0; i < kWaiters; ++i)
        threads.emplace_back([&] {
            if (gate.wait(ZPT_WAIT_FOREVER) == ZPT_OK) passed++;
        });
    // All six must be waiting before the gate opens. A thread arriving after close() would wait
    // forever and hang the join.
    ASSERT_TRUE(ZptSpinUntil([&] { return gate.getWaiterCount() == kWaiters; }));
    gate.open();
    gate.close();
    for (auto& t : threads) t.join();
    EXPECT_EQ(passed.load(), kWaiters);
    EXPECT_EQ(gate.getWaiterCount(), 0u);
}

TEST(ZptSyncLock, OneSignalLetsOneWaitPass) {
    ZptSyncLock* sync = ZptSyncLock::create();
    sync->signal();
    sync->signal();  // signals do not add up
    // The first wait uses up the signal, so the next one times out.
    EXPECT_EQ(sync->wait(0), ZPT_OK);
    EXPECT_EQ(sync->wait(0), ZPT_TIMEOUT);
    EXPECT_EQ(sync->wait(5), ZPT_TIMEOUT);
    sync->signal();
    sync->reset();
    EXPECT_EQ(sync->wait(0), ZPT_TIMEOUT);
    delete sync;
}

TEST(ZptSyncLock, SignalWakesAWaitingThread) {
    ZptSyncLock sync;
    std::atomic<ZptResult> result{0};
    std::thread waiter([&] { result = sync.wait(ZPT_WAIT_FOREVER); });
    // May run before the thread starts waiting; the signal then stays pending and the wait still
    // returns.
    sync.signal();
    waiter.join();
    EXPECT_EQ(result.load(), ZPT_OK);
}

}  // namespace
