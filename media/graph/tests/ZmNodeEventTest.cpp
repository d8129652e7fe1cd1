/*
 * Checks how a node delivers posted events to queues and listeners, and how long each event lives.
 * Queues get an event within postEvent() itself, while listeners are called later on the node's
 * poster thread. The tests stop a listener in the middle of a call with holdNextCall(), wait with
 * waitUntilHeld(), act while the poster is stuck there, and then call release(). The tally of
 * destroyed events shows whether each reference was given up, and the hang limit turns a deadlock
 * into a failed check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ZmActiveEvent.h"
#include "ZmManager.h"
#include "ZmQueue.h"
#include "support/CountingEvent.h"
#include "support/HangLimit.h"
#include "support/RecordingListener.h"
#include "support/TestNode.h"

namespace {

class ZmNodeEventTest : public ::testing::Test {
protected:
    // The caller passes the new event's reference on to postEvent() and does not release it
    // afterwards.
    CountingEvent* event(ZmEventType_s type) { return new CountingEvent(&node_, type, &tally_); }

    // Declared before the node so that they outlive its poster thread.
    EventTally tally_;
    RecordingListener listener_;
    TestNode node_;
};

TEST_F(ZmNodeEventTest, AnEventNobodyReceivesIsDestroyedInsidePostEvent) {
    node_.postEvent(event(ZM_START_EVENT));
    // No poster thread takes part when there is no receiver, so the count can be read at once
    // without waiting.
    EXPECT_EQ(tally_.destroyed.load(), 1);
}

TEST_F(ZmNodeEventTest, AQueueAndAListenerShareOneEventUntilBothReleaseIt) {
    ZmQueue* q = new ZmQueue();
    ASSERT_EQ(node_.setEventListener(q), ZM_OK);
    ASSERT_EQ(node_.setEventListener(&listener_), ZM_OK);
    // Must be set before the event is posted, or the poster could finish the call and drop its
    // reference before the count is read.
    listener_.holdNextCall();
    CountingEvent* e = event(ZM_STOP_EVENT);
    node_.postEvent(e);
    ASSERT_TRUE(listener_.waitUntilHeld());
    // One reference belongs to the queue and one to the delivery that is being held; the poster of
    // the event has none left.
    EXPECT_EQ(e->getRefCount(), 2u);

    auto* received = static_cast<ZmEvent*>(q->receive(0, ZmTime()));
    ASSERT_EQ(received, e);
    // receive() hands the queue's reference to the caller. The event outlives this release because
    // the held call still has its own.
    received->unref();
    EXPECT_EQ(tally_.destroyed.load(), 0);

    listener_.release();
    ASSERT_TRUE(tally_.waitForDestroyed(1));
    node_.removeEventListener(q);
    q->unref();
    ASSERT_EQ(listener_.calls().size(), 1u);
    EXPECT_EQ(tally_.destroyed.load(), 1);
}

TEST_F(ZmNodeEventTest, EventsReachAListenerInOrderOnThePosterThreadOutsideTheNodeLock) {
    ASSERT_EQ(node_.setEventListener(&listener_), ZM_OK);
    // Atomic because the poster thread counts and the test thread reads.
    std::atomic<int> lockFreeDuringCalls{0};
    listener_.setAction([&](ZmEvent* e) {
        // Another thread must get the node's lock while the listener runs.
        ZmQueue* unknown = reinterpret_cast<ZmQueue*>(0x10);
        // The made-up address matches no registration, so the call only has to search under the
        // node's lock. Were that lock held during the listener's call, the search would block and
        // the limit would make this false.
        if (finishesWithinLimit([&] { node_.removeEventListener(unknown); })) {
            ++lockFreeDuringCalls;
        }
        // And the listener may call back into the node.
        if (e->getEventType() == ZM_START_EVENT) {
            node_.postEvent(new ZmActiveEvent(&node_));
        }
    });
    node_.postEvent(event(ZM_START_EVENT));
    node_.postEvent(event(ZM_STOP_EVENT));
    ASSERT_TRUE(listener_.waitForCalls(3));
    auto calls = listener_.calls();
    EXPECT_EQ(calls[0].type, ZM_START_EVENT);
    EXPECT_EQ(calls[1].type, ZM_STOP_EVENT);
    EXPECT_EQ(calls[2].type, ZM_ACTIVE_EVENT);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    EXPECT_EQ(calls[1].thread, calls[0].thread);
    EXPECT_EQ(calls[2].thread, calls[0].thread);
    // Two and not three, because the ZmActiveEvent posted by the listener does not report to the
    // tally.
    EXPECT_TRUE(tally_.waitForDestroyed(2));
    // Removal waits for a call in progress, so the third call's increment is done before the count
    // is read, and the action no longer touches the local counter after it goes out of scope.
    node_.removeEventListener(&listener_);
    EXPECT_EQ(lockFreeDuringCalls.load(), 3);
}

TEST_F(ZmNodeEventTest, ANodeWithAnIdlePosterIsDestroyedAtOnce) {
    ZmManager* manager = ZmManager::createManager(nullptr);
    ASSERT_NE(manager, nullptr);
    auto* node = new TestNode(manager);
    ASSERT_EQ(node->setEventListener(&listener_), ZM_OK);
    node->postEvent(new CountingEvent(node, ZM_START_EVENT, &tally_));
    ASSERT_TRUE(listener_.waitForCalls(1));
    // The poster has nothing more to deliver, so the destructor must get it to end without another
    // event arriving.
    EXPECT_TRUE(finishesWithinLimit([&] { delete node; }));
    manager->closeManager();
}

TEST_F(ZmNodeEventTest, ANodeDestroyedWithEventsUndeliveredReleasesEachOnce) {
    auto* node = new TestNode();
    ASSERT_EQ(node->setEventListener(&listener_), ZM_OK);
    listener_.holdNextCall();
    // The first event is held inside the listener and the other two line up behind it.
    for (ZmEventType_s type : {ZM_START_EVENT, ZM_STOP_EVENT, ZM_SHUTDOWN_EVENT}) {
        node->postEvent(new CountingEvent(node, type, &tally_));
    }
    ASSERT_TRUE(listener_.waitUntilHeld());
    // However far delivery gets before the node's end is noticed, every event goes once.
    std::thread destroyer([&] { delete node; });
    // The delete runs on its own thread because it may have to wait for the held call, which ends
    // only with this release.
    listener_.release();
    ASSERT_TRUE(finishesWithinLimit([&] { destroyer.join(); }));
    EXPECT_EQ(tally_.destroyed.load(), 3);
    // Only the held call is certain. The other two events may be delivered or just released,
    // depending on when the poster notices the end.
    EXPECT_GE(listener_.calls().size(), 1u);
}

TEST_F(ZmNodeEventTest, AListenerRemovedWithEventsQueuedIsNeverCalledAgain) {
    // On the heap, so that a call after its deletion is caught by the address checker.
    auto* listener = new RecordingListener();
    ASSERT_EQ(node_.setEventListener(listener), ZM_OK);
    listener->holdNextCall();
    node_.postEvent(event(ZM_START_EVENT));
    ASSERT_TRUE(listener->waitUntilHeld());
    node_.postEvent(event(ZM_STOP_EVENT));
    node_.postEvent(event(ZM_SHUTDOWN_EVENT));

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        node_.removeEventListener(listener);
        removed = true;
    });
    // The queued events are released at once; the removal itself waits for the call in
    // progress.
    EXPECT_TRUE(tally_.waitForDestroyed(2));
    // The two destroyed events are the stop and shutdown ones; the start event is still in use by
    // the held call, and the removal may not return before that call does.
    EXPECT_FALSE(removed.load());
    listener->release();
    ASSERT_TRUE(finishesWithinLimit([&] { remover.join(); }));
    EXPECT_EQ(listener->calls().size(), 1u);
    // Deleting is allowed only once removeEventListener() has returned, which is the promise that
    // no call is running or will follow.
    delete listener;

    node_.postEvent(event(ZM_ACTIVE_EVENT));
    // The active event has no receiver any more, so it brings the count to four without a call.
    EXPECT_TRUE(tally_.waitForDestroyed(4));
}

TEST_F(ZmNodeEventTest, AListenerMayRemoveItselfFromInsideItsCall) {
    ASSERT_EQ(node_.setEventListener(&listener_), ZM_OK);
    // This runs on the poster thread itself, so the removal must not wait for the call in
    // progress: it would wait for its own end.
    listener_.setAction([&](ZmEvent*) { node_.removeEventListener(&listener_); });
    node_.postEvent(event(ZM_START_EVENT));
    node_.postEvent(event(ZM_STOP_EVENT));
    ASSERT_TRUE(tally_.waitForDestroyed(2));
    // The stop event is released without a call, whether it was posted before or after the removal
    // took place.
    EXPECT_EQ(listener_.calls().size(), 1u);
}

TEST_F(ZmNodeEventTest, RemovingOneOfTwoRegistrationsKeepsTheOther) {
    ASSERT_EQ(node_.setEventListener(&listener_), ZM_OK);
    ASSERT_EQ(node_.setEventListener(&listener_), ZM_OK);
    node_.postEvent(event(ZM_START_EVENT));
    listener_.holdNextCall();
    node_.postEvent(event(ZM_STOP_EVENT));
    ASSERT_TRUE(listener_.waitUntilHeld());
    // The stop event's second delivery still waits; this listener stays registered once,
    // so it keeps it, and the removal does not wait for the held call.
    ASSERT_TRUE(finishesWithinLimit([&] { node_.removeEventListener(&listener_); }));
    listener_.release();
    node_.postEvent(event(ZM_ACTIVE_EVENT));
    // Start and stop are delivered twice each and active once, after one registration has gone: 2
    // + 2 + 1 = 5.
    ASSERT_TRUE(listener_.waitForCalls(5));
    ASSERT_TRUE(tally_.waitForDestroyed(3));
    auto calls = listener_.calls();
    // With all three events destroyed no delivery is pending, so a sixth call would be seen here.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[4].type, ZM_ACTIVE_EVENT);
}

}  // namespace
