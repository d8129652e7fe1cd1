/*
 * Checks that a count starts at one, that ref and unref return the new count, and that the object
 * destroys itself once when the count reaches zero, also after many threads have released it. A
 * subclass reports its destruction through a counter that outlives it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ZmRefCount.h"

namespace {

class Counted : public ZmRefCount {
public:
    explicit Counted(int* destroyed) : destroyed_(destroyed) {}

protected:
    ~Counted() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST(ZmRefCount, StartsOwnedByItsCreatorAndDiesAtZero) {
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    EXPECT_EQ(object->getRefCount(), 1u);
    EXPECT_EQ(object->ref(), 2u);
    EXPECT_EQ(object->unref(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->unref(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(ZmRefCount, ReleasesFromManyThreadsDestroyExactlyOnce) {
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    constexpr int kThreads = 8;
    constexpr int kRounds = 1000;
    // Adds 8 * 1000 = 8000 references, as many as the threads release, so the creator's own one is
    // left after the joins.
    for (int i = 0; i < kThreads * kRounds; ++i) {
        object->ref();
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < kRounds; ++i) {
                object->unref();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->unref(), 0u);
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
