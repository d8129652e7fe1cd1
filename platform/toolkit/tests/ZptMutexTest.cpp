/*
 * GoogleTest cases for the toolkit's recursive mutex: nested locking by its holder, exclusion
 * between threads, and an unlock from a thread that does not hold it.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "ZptErrorCapture.h"
#include "ZptMutex.h"

namespace {

TEST(ZptMutex, HolderMayLockAgainAndMustUnlockAsOften) {
    ZptMutex* mutex = ZptMutex::create();
    mutex->lock();
    mutex->lock();
    auto othersCanLock = [&] {
        bool got = false;
        // Needs its own thread, because tryLock from the holder would succeed.
        std::thread other([&] {
            got = mutex->tryLock();
            if (got) mutex->unlock();
        });
        other.join();
        return got;
    };
    EXPECT_FALSE(othersCanLock());
    mutex->unlock();
    EXPECT_FALSE(othersCanLock());
    mutex->unlock();
    EXPECT_TRUE(othersCanLock());
    delete mutex;
}

TEST(ZptMutex, GuardsSharedCountsUnderContention) {
    ZptMutex mutex;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            std::lock_guard<ZptMutex> outer(mutex);
            // A second lock on the same thread would deadlock if the mutex were not recursive.
            std::lock_guard<ZptMutex> inner(mutex);
            // A plain long, so updates lost to poor exclusion would leave the total below 3 *
            // 20000.
            ++counter;
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
}

TEST(ZptMutex, UnlockByAStrangerIsReportedAndIgnored) {
    ZptErrorCapture errors;
    ZptMutex mutex;
    mutex.lock();
    std::thread stranger([&] { mutex.unlock(); });
    stranger.join();
    EXPECT_TRUE(mutex.isHeldByCurrentThread());
    mutex.unlock();
    // Only the stranger's unlock counts; the holder's own adds no report.
    EXPECT_EQ(errors.count(), 1u);
}

}  // namespace
