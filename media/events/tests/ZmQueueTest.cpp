/*
 * Checks the message queue alone, between threads and together with the waiter that watches
 * several queues at once. Messages are bare pointers that the queue hands on without owning them.
 * The waiter tests also follow reference counts, because a waiter holds each queue it watches
 * until it is destroyed or the queue is removed from it. Calls that could block for ever on
 * another thread run inside finishesWithinLimit, so a missed wake-up is reported as a failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "ZmQueue.h"
#include "ZmQueueWaiter.h"
#include "support/HangLimit.h"

namespace {

// Opens the waiter bookkeeping that only waiters use.
class InspectableQueue : public ZmQueue {
public:
    using ZmQueue::addWaiter;
    using ZmQueue::removeWaiter;
};

// Queues are reference counted; the fixture releases what the test made.
struct Queues {
    // Declare Queues first in a test: locals are destroyed in reverse order, so a waiter declared
    // later gives back its references before this runs.
    ~Queues() {
        for (ZmQueue* q : made) {
            q->unref();
        }
    }
    InspectableQueue* make() {
        auto* q = new InspectableQueue();
        made.push_back(q);
        return q;
    }
    std::vector<ZmQueue*> made;
};

// Only the addresses matter; the integers are not read. Indexes 0 to 3 are valid.
int messages[4];
void* m(int i) { return &messages[i]; }

TEST(ZmQueueTest, ReceiveWithoutWaitingOnAnEmptyQueueGivesNull) {
    Queues queues;
    ZmQueue* q = queues.make();
    // The first argument 0 means do not wait, so the maximum time-out has no effect.
    EXPECT_EQ(q->receive(0, ZmTime::maxTime()), nullptr);
    EXPECT_EQ(q->peek(), nullptr);
    EXPECT_FALSE(q->poll());
    EXPECT_EQ(q->length(), 0);
}

TEST(ZmQueueTest, PushGoesBeforeWhatWasSentAndBothAreCounted) {
    Queues queues;
    ZmQueue* q = queues.make();
    q->send(m(0));
    q->push(m(1));
    EXPECT_EQ(q->length(), 2);
    EXPECT_EQ(q->peek(), m(1));
    EXPECT_EQ(q->receive(0, ZmTime()), m(1));
    EXPECT_EQ(q->receive(0, ZmTime()), m(0));
    EXPECT_EQ(q->receive(0, ZmTime()), nullptr);
    // The emptied queue appends correctly again.
    q->send(m(2));
    q->send(m(3));
    EXPECT_EQ(q->receive(0, ZmTime()), m(2));
    EXPECT_EQ(q->receive(0, ZmTime()), m(3));
}

TEST(ZmQueueTest, ReceiveWithoutLimitTakesWhatAnotherThreadSends) {
    Queues queues;
    ZmQueue* q = queues.make();
    void* got = nullptr;
    // The send may come before or after the receiver starts to wait; receive must return the
    // message in both cases.
    std::thread receiver([&] { got = q->receive(1, ZmTime::maxTime()); });
    q->send(m(2));
    ASSERT_TRUE(finishesWithinLimit([&] { receiver.join(); }));
    EXPECT_EQ(got, m(2));
}

TEST(ZmQueueTest, AFiniteOrNegativeTimeOutOnAnEmptyQueueGivesNull) {
    Queues queues;
    ZmQueue* q = queues.make();
    // Waiting is asked for here, so it is the time-out that must end the call with null: first one
    // millisecond, then a negative time and the default one.
    EXPECT_EQ(q->receive(1, ZmTime(0, 1000)), nullptr);
    EXPECT_EQ(q->receive(1, ZmTime(-5, 0)), nullptr);
    EXPECT_EQ(q->receive(1, ZmTime()), nullptr);
}

TEST(ZmQueueTest, TimeOutsBecomeMillisecondsInSixtyFourBits) {
    struct Case {
        ZmTime timeout;
        uint32_t ms;
    } table[] = {
        {ZmTime::maxTime(), ZPT_WAIT_FOREVER},
        {ZmTime(0, 50000), 50},
        {ZmTime(1, 500999), 1500},
        {ZmTime(0, -1000), 0},
        {ZmTime(-1, 0), 0},
        // Beyond 32 bits of milliseconds: the longest finite wait, never "no limit".
        {ZmTime(4294968, 0), ZPT_WAIT_FOREVER - 1},
        {ZmTime(ZmTime::kMaxSec, 0), ZPT_WAIT_FOREVER - 1},
        {ZmTime(ZmTime::kMaxSec, 999998), ZPT_WAIT_FOREVER - 1},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(testing::Message() << c.timeout.sec() << " s " << c.timeout.usec() << " us");
        // 1 s and 500999 us give 1000 + 500 ms, the remaining 999 us being dropped. 4294968 s
        // would be 4294968000 ms, above the uint32_t maximum of 4294967295, so the result is
        // capped.
        EXPECT_EQ(ZmQueue::waitMsFor(c.timeout), c.ms);
    }
}

TEST(ZmQueueTest, AWaiterAnswersWhetherEitherQueueHoldsAMessage) {
    Queues queues;
    ZmQueue* first = queues.make();
    ZmQueue* second = queues.make();
    ZmQueueWaiter waiter(first, second, static_cast<ZmQueue*>(nullptr));
    // One reference from make and one taken by the waiter.
    EXPECT_EQ(first->getRefCount(), 2u);
    EXPECT_EQ(waiter.wait(0), ZM_QUEUE_WAIT_TIMEOUT);
    EXPECT_EQ(waiter.wait(1), ZM_QUEUE_WAIT_TIMEOUT);
    second->send(m(0));
    EXPECT_EQ(waiter.wait(0), ZM_QUEUE_HAS_MESSAGE);
    // Empties the second queue, so the next answer can only come from the first.
    second->receive(0, ZmTime());
    first->push(m(1));
    EXPECT_EQ(waiter.wait(ZPT_WAIT_FOREVER), ZM_QUEUE_HAS_MESSAGE);
}

TEST(ZmQueueTest, AWaiterWithoutLimitWakesWhenAnotherThreadSends) {
    Queues queues;
    ZmQueue* first = queues.make();
    ZmQueue* second = queues.make();
    ZmQueueWaiter waiter(first, second, static_cast<ZmQueue*>(nullptr));
    ZmResult result = 0;
    std::thread sleeper([&] { result = waiter.wait(ZPT_WAIT_FOREVER); });
    second->send(m(0));
    ASSERT_TRUE(finishesWithinLimit([&] { sleeper.join(); }));
    EXPECT_EQ(result, ZM_QUEUE_HAS_MESSAGE);
}

TEST(ZmQueueTest, AQueueKeepsItsOneWaiter) {
    Queues queues;
    InspectableQueue* q = queues.make();
    ZptWaitNotify stranger;
    {
        ZmQueueWaiter first(q, static_cast<ZmQueue*>(nullptr));
        // The first waiter occupies the queue, so another is refused, and a stranger cannot remove
        // what it did not add.
        EXPECT_EQ(q->addWaiter(&stranger), ZM_BUSY);
        EXPECT_EQ(q->removeWaiter(&stranger), ZM_NOT_QUEUE_WAITER);
        {
            // The second waiter watches the queue but is not its waiter; going, it leaves
            // the first one attached.
            ZmQueueWaiter second(q, static_cast<ZmQueue*>(nullptr));
            // One from make and one for each waiter: the second holds the queue too, though it was
            // not attached.
            EXPECT_EQ(q->getRefCount(), 3u);
        }
        EXPECT_EQ(q->addWaiter(&stranger), ZM_BUSY);
        q->send(m(0));
        EXPECT_EQ(first.wait(0), ZM_QUEUE_HAS_MESSAGE);
    }
    // Leaving the block destroyed the first waiter, which detached and gave back its reference, so
    // the stranger is accepted next.
    EXPECT_EQ(q->getRefCount(), 1u);
    EXPECT_EQ(q->addWaiter(&stranger), ZM_OK);
    EXPECT_EQ(q->removeWaiter(&stranger), ZM_OK);
}

TEST(ZmQueueTest, RemovingAQueueFromItsWaiterDetachesAndReleasesIt) {
    Queues queues;
    InspectableQueue* watched = queues.make();
    InspectableQueue* kept = queues.make();
    ZmQueueWaiter waiter(watched, kept, static_cast<ZmQueue*>(nullptr));
    EXPECT_EQ(waiter.removeQueue(watched), ZM_OK);
    EXPECT_EQ(watched->getRefCount(), 1u);
    watched->send(m(0));
    // The removed queue has a message, yet the waiter times out because it no longer looks there.
    EXPECT_EQ(waiter.wait(0), ZM_QUEUE_WAIT_TIMEOUT);
    ZptWaitNotify stranger;
    EXPECT_EQ(watched->addWaiter(&stranger), ZM_OK);
    EXPECT_EQ(watched->removeWaiter(&stranger), ZM_OK);
    EXPECT_EQ(kept->addWaiter(&stranger), ZM_BUSY);
}

TEST(ZmQueueTest, FourSendersAndOneReceiverLoseNothingAndKeepEachSendersOrder) {
    constexpr int kSenders = 4;
    constexpr uintptr_t kEach = 2000;
    Queues queues;
    ZmQueue* q = queues.make();
    std::vector<std::thread> senders;
    for (uintptr_t s = 0; s < kSenders; ++s) {
        senders.emplace_back([q, s] {
            // The message is the number itself: sender in the high part, sequence below.
            for (uintptr_t i = 1; i <= kEach; ++i) {
                // Sender 2 with sequence 5 becomes 0x200000005. Counting from 1 keeps sender 0
                // from sending a null pointer, which receive returns for an empty queue. The shift
                // by 32 needs a 64-bit uintptr_t.
                q->send(reinterpret_cast<void*>((s << 32) | i));
            }
        });
    }
    uintptr_t last[kSenders] = {};
    bool inOrder = true;
    bool finished = finishesWithinLimit([&] {
        for (uintptr_t n = 0; n < kSenders * kEach; ++n) {
            auto message = reinterpret_cast<uintptr_t>(q->receive(1, ZmTime::maxTime()));
            uintptr_t sender = message >> 32, sequence = message & 0xffffffffu;
            // Senders may interleave, but the numbers of each must rise by one: after 5 only 6
            // fits, so a lost, doubled or reordered message fails.
            if (sender >= kSenders || sequence != last[sender] + 1) {
                // Goes on receiving after a mismatch, so the loop still takes its 4 x 2000
                // messages.
                inOrder = false;
                continue;
            }
            last[sender] = sequence;
        }
    });
    for (std::thread& t : senders) {
        t.join();
    }
    ASSERT_TRUE(finished);
    EXPECT_TRUE(inOrder);
    for (uintptr_t s = 0; s < kSenders; ++s) {
        EXPECT_EQ(last[s], kEach);
    }
    EXPECT_EQ(q->length(), 0);
}

TEST(ZmQueueTest, WithdrawTakesTheChosenMessagesInOrderAndKeepsTheRest) {
    Queues queues;
    ZmQueue* q = queues.make();
    for (int i = 0; i < 4; ++i) {
        q->send(m(i));
    }
    std::vector<void*> taken;
    // The first callback chooses and the second is given each chosen message; of 0, 1, 2 and 3
    // this leaves 0 and 2.
    int count = q->withdraw([](void* msg) { return msg == m(1) || msg == m(3); },
                            [&](void* msg) { taken.push_back(msg); });
    EXPECT_EQ(count, 2);
    EXPECT_EQ(taken, (std::vector<void*>{m(1), m(3)}));
    EXPECT_EQ(q->length(), 2);
    // The last cell went: appending must still follow the remaining ones.
    q->send(m(3));
    EXPECT_EQ(q->receive(0, ZmTime()), m(0));
    EXPECT_EQ(q->receive(0, ZmTime()), m(2));
    EXPECT_EQ(q->receive(0, ZmTime()), m(3));
}

TEST(ZmQueueTest, AQueueDestroyedWithMessagesLeftFreesItsCells) {
    // Run under the leak checker: the cells must go with the queue, the messages stay the
    // sender's.
    int owned = 7;
    auto* q = new ZmQueue();
    q->send(&owned);
    q->push(&owned);
    q->send(&owned);
    // Gives back the one reference from new with three cells still queued, all pointing at the
    // same variable.
    EXPECT_EQ(q->unref(), 0u);
    EXPECT_EQ(owned, 7);
}

}  // namespace
