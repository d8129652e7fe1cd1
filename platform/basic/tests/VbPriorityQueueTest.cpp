/*
 * Checks the order in which VbPriorityQueue hands out elements, the bookkeeping of queued
 * elements, and the aging done by reprioritize. A lower number goes first, and equal numbers go in
 * order of arrival. The queue works on pointers to elements owned by the tests, so an element must
 * stay where it is while queued. The aging tests play a scheduler that takes in new work while one
 * watched element waits.
 */
#include "VbPriorityQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace {

struct Item : VbPriorityQueueElement {
    explicit Item(int id = 0) : id(id) {}
    int id;
};

// Gives -1 for null, so an unexpectedly empty queue fails a comparison instead of crashing the
// test.
int idOf(VbPriorityQueueElement* e)
{
    return e ? static_cast<Item*>(e)->id : -1;
}

TEST(VbPriorityQueue, LowestFirstThenArrivalOrder)
{
    VbPriorityQueue q(16);
    Item items[6] = {Item(0), Item(1), Item(2), Item(3), Item(4), Item(5)};
    EXPECT_EQ(items[0].getPriority(), 255);
    const uint8_t priorities[6] = {14, 13, 14, 255, 1, 13};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(q.enQueue(&items[i], priorities[i]));
    EXPECT_EQ(items[1].getPriority(), 13);
    EXPECT_EQ(q.getSize(), 6);
    // Counts priorities up to and including 13: the 1 and the two 13s.
    EXPECT_EQ(q.getSize(13), 3);
    EXPECT_EQ(idOf(q.getIth(0)), 4);
    EXPECT_EQ(idOf(q.getIth(5)), 3);
    EXPECT_EQ(q.getIth(6), nullptr);

    // Priority 1 is item 4, 13 is items 1 and 5, 14 is items 0 and 2, and 255 is item 3.
    const int expected[6] = {4, 1, 5, 0, 2, 3};
    for (int id : expected)
        EXPECT_EQ(idOf(q.deQueue()), id);
    EXPECT_EQ(q.deQueue(), nullptr);
}

TEST(VbPriorityQueue, DeQueueWithMaxSkipsHigherNumbers)
{
    VbPriorityQueue q;
    Item a(1), b(2);
    q.enQueue(&a, 14);
    q.enQueue(&b, 1);
    EXPECT_EQ(idOf(q.deQueue(1)), 2);
    EXPECT_EQ(q.deQueue(1), nullptr) << "only a 14 is left";
    EXPECT_EQ(q.getSize(1), 0);
    EXPECT_EQ(idOf(q.deQueue(14)), 1);
}

TEST(VbPriorityQueue, RemoveTellsWhetherQueued)
{
    VbPriorityQueue q, other;
    Item a(1), b(2), never(3);
    q.enQueue(&a, 5);
    q.enQueue(&b, 5);
    EXPECT_TRUE(q.remove(&a));
    EXPECT_FALSE(q.remove(&a));
    EXPECT_FALSE(q.remove(&never));
    // b is queued, but in q; other must not unlink an element it does not hold.
    EXPECT_FALSE(other.remove(&b)) << "queued elsewhere";
    EXPECT_FALSE(q.remove(nullptr));
    EXPECT_FALSE(q.enQueue(&b, 3)) << "already queued";
    EXPECT_FALSE(q.enQueue(nullptr, 3));
    EXPECT_EQ(idOf(q.deQueue()), 2);
    EXPECT_FALSE(b.isQueued());
    EXPECT_TRUE(q.enQueue(&a, 2)) << "a removed element may be queued again";
}

TEST(VbPriorityQueue, DestroyedElementLeavesItsQueue)
{
    VbPriorityQueue q;
    auto doomed = std::make_unique<Item>(1);
    Item kept(2);
    q.enQueue(doomed.get(), 7);
    q.enQueue(&kept, 8);
    // Destroying the element must unlink it, or the queue would keep a pointer to freed memory.
    doomed.reset();
    EXPECT_EQ(q.getSize(), 1);
    EXPECT_EQ(idOf(q.deQueue()), 2);
}

// Runs a scheduler like the transaction worker: each step some new elements arrive,
// one aging pass runs (and repeats while it asks for more), then one element goes.
// Answers after how many hand-outs the watched element came out.
int handOutsUntil(const Item* watched, VbPriorityQueue& q, std::deque<Item>& pool,
                  uint8_t arrivalPriority, int arrivalsPerStep)
{
    for (int step = 0; step < 10000; ++step) {
        for (int k = 0; k < arrivalsPerStep; ++k) {
            // Adding at the end of a deque leaves the addresses of its elements unchanged; a
            // vector could move elements that are still queued.
            pool.emplace_back(1000 + step);
            q.enQueue(&pool.back(), arrivalPriority);
        }
        int passes = 0;
        while (q.reprioritize(7, 12, 5) != 0)
            if (++passes > 100)
                return -2; // aging must settle without anything handed out
        if (q.deQueue() == watched)
            return step + 1;
    }
    // The watched element did not come out within 10000 hand-outs.
    return -1;
}

TEST(VbPriorityQueue, AgingDoesNotStarveABand7ElementBehindLaterBand7Ones)
{
    VbPriorityQueue q;
    std::deque<Item> pool;
    Item earlier1(1), earlier2(2), watched(3);
    q.enQueue(&earlier1, 7);
    q.enQueue(&earlier2, 9);
    q.enQueue(&watched, 7);
    // A steady stream of later 7s: the watched one has only older elements ahead.
    int n = handOutsUntil(&watched, q, pool, 7, 2);
    EXPECT_GT(n, 0);
    // At most the two elements queued earlier may go first, so the watched one is out by the third
    // hand-out.
    EXPECT_LE(n, 3);
}

TEST(VbPriorityQueue, AgingBringsABand12ElementThroughAStreamOf7s)
{
    VbPriorityQueue q;
    std::deque<Item> pool;
    Item watched(1);
    q.enQueue(&watched, 12);
    // Two 7s arrive for each element handed out, so the backlog of 7s keeps growing and a 12 that
    // never aged would never get its turn.
    int n = handOutsUntil(&watched, q, pool, 7, 2);
    ASSERT_GT(n, 0) << "starved (or aging did not settle)";
    // Five numbers to climb at one per five hand-outs, then the older 7s ahead of it.
    EXPECT_LE(n, 5 * 5 + 1);
    EXPECT_EQ(watched.getPriority(), 7);
}

TEST(VbPriorityQueue, AgingLeavesOtherPrioritiesAlone)
{
    VbPriorityQueue q;
    Item low(1), high(2), band(3);
    q.enQueue(&low, 3);
    q.enQueue(&high, 14);
    q.enQueue(&band, 12);
    Item filler[10];
    // Each filler has priority 1 and leaves at once, which makes ten hand-outs while the other
    // three elements stay queued.
    for (auto& f : filler) {
        q.enQueue(&f, 1);
        q.deQueue();
    }
    EXPECT_NE(q.reprioritize(7, 12, 5), 0);
    EXPECT_EQ(low.getPriority(), 3);
    EXPECT_EQ(high.getPriority(), 14);
    // 10 / 5 = 2 numbers up, from 12 to 10.
    EXPECT_EQ(band.getPriority(), 10) << "ten hand-outs at five per number";
    EXPECT_EQ(q.reprioritize(7, 12, 5), 0) << "nothing handed out since: no further pass";
    // The 3 and the aged 10 count; the 14 does not.
    EXPECT_EQ(q.getSize(10), 2);
}

} // namespace
