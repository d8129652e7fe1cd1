#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "ZptErrorCapture.h"
#include "ZptPCLock.h"

namespace {

TEST(ZptPCLock, ProducerConsumerStressConsumesEachItemOnce) {
    constexpr int kProducers = 4, kConsumers = 4, kPerProducer = 5000;
    ZptPCLock* lock = ZptPCLock::create();
    std::deque<int> queue;  // guarded by the lock
    std::vector<std::atomic<int>> taken(kProducers * kPerProducer);
    std::vector<std::thread> threads;

    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            for (;;) {
                ASSERT_EQ(lock->lockConsumer(1), ZPT_OK);
                int item = queue.front();
                queue.pop_front();
                lock->unlockConsumer(1);
                if (item < 0) return;
                taken[item]++;
            }
        });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                ASSERT_EQ(lock->lockProducer(), ZPT_OK);
                queue.push_back(p * kPerProducer + i);
                lock->unlockProducer(1);
            }
        });
    for (auto& t : producers) t.join();
    for (int c = 0; c < kConsumers; ++c) {  // one stop mark per consumer
        ASSERT_EQ(lock->lockProducer(), ZPT_OK);
        queue.push_back(-1);
        lock->unlockProducer(1);
    }
    for (auto& t : threads) t.join();

    for (size_t i = 0; i < taken.size(); ++i) ASSERT_EQ(taken[i].load(), 1) << "item " << i;
    EXPECT_EQ(lock->getUnits(), 0u);
    EXPECT_TRUE(queue.empty());
    delete lock;
}

TEST(ZptPCLock, ConsumerWaitsForItsUnits) {
    ZptPCLock lock;
    EXPECT_EQ(lock.lockConsumer(1, 0), ZPT_TIMEOUT);
    EXPECT_EQ(lock.lockConsumer(1, 10), ZPT_TIMEOUT);
    // Zero units never waits for production: the inspect form.
    ASSERT_EQ(lock.lockConsumer(0, 0), ZPT_OK);
    lock.unlockConsumer(0);

    ASSERT_EQ(lock.lockProducer(), ZPT_OK);
    lock.unlockProducer(1);
    EXPECT_EQ(lock.lockConsumer(2, 0), ZPT_TIMEOUT);
    ASSERT_EQ(lock.lockProducer(), ZPT_OK);
    lock.unlockProducer(1);
    ASSERT_EQ(lock.lockConsumer(2, 0), ZPT_OK);
    lock.unlockConsumer(2);
    EXPECT_EQ(lock.getUnits(), 0u);
}

TEST(ZptPCLock, ConsumerReleasedWithoutSignalWaitsForTheNextProduction) {
    ZptPCLock lock;
    ASSERT_EQ(lock.lockProducer(), ZPT_OK);
    lock.unlockProducer(1);
    // The consumer looks, finds nothing it may take, and steps back without consuming.
    ASSERT_EQ(lock.lockConsumer(1), ZPT_OK);
    lock.unlockConsumerWithoutSignal();
    EXPECT_EQ(lock.getUnits(), 1u);
    EXPECT_EQ(lock.lockConsumer(1, 10), ZPT_TIMEOUT);  // would otherwise spin on the old unit
    // Others are not held back by it.
    std::thread other([&] {
        EXPECT_EQ(lock.lockConsumer(1, 0), ZPT_OK);
        lock.unlockConsumer(0);
    });
    other.join();

    std::thread producer([&] {
        ASSERT_EQ(lock.lockProducer(), ZPT_OK);
        lock.unlockProducer(0);  // even a release with no units wakes it
    });
    EXPECT_EQ(lock.lockConsumer(1), ZPT_OK);
    producer.join();
    lock.unlockConsumer(1);
    EXPECT_EQ(lock.getUnits(), 0u);
}

TEST(ZptPCLock, MisuseIsReportedNotObeyed) {
    ZptErrorCapture errors;
    ZptPCLock lock;
    ASSERT_EQ(lock.lockProducer(), ZPT_OK);
    EXPECT_EQ(lock.lockConsumer(0), ZPT_BAD_CALL);  // would deadlock on itself
    EXPECT_EQ(lock.lockProducer(), ZPT_BAD_CALL);
    std::thread stranger([&] { lock.unlockConsumer(0); });  // not the holder
    stranger.join();
    lock.unlockProducer(2);
    ASSERT_EQ(lock.lockConsumer(0), ZPT_OK);
    lock.unlockConsumer(5);  // more than there are
    EXPECT_EQ(lock.getUnits(), 0u);
    lock.unlockConsumer(0);  // no longer held
    EXPECT_EQ(errors.count(), 5u);
}

}  // namespace
