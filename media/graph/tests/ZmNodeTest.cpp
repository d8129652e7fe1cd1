/*
 * Checks a node's registrations, connectables, states, defaults and clock calls, mostly without a
 * poster thread: a queue holds the event as soon as postEvent() returns, so the results can be
 * read directly. The table cases each get a fresh node and queue from one runner, which also
 * cleans up and checks the queue's last reference. The clock test runs the same steps on a node
 * and on a separate clock and compares the answers. The last test makes the creation of the poster
 * fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ZmBasicClock.h"
#include "ZmManualTimeSource.h"
#include "ZmQueue.h"
#include "ZmStartEvent.h"
#include "ZmWin32TimeBase.h"
#include "support/CountingEvent.h"
#include "support/RecordingListener.h"
#include "support/TestNode.h"

namespace {

// The types of the events waiting in q, in order; each received event is released.
std::vector<ZmEventType_s> drain(ZmQueue* q) {
    std::vector<ZmEventType_s> types;
    // Relies on receive() with these arguments answering null for an empty queue instead of
    // waiting, which is what ends the loop.
    while (auto* e = static_cast<ZmEvent*>(q->receive(0, ZmTime()))) {
        // Read before unref(), which may destroy the event.
        types.push_back(e->getEventType());
        e->unref();
    }
    return types;
}

void postStart(TestNode& node) {
    node.postEvent(new ZmStartEvent(&node, ZmTime(), ZmTime()));
}

// A case may leave up to two registrations of q behind, as the runner removes it twice. It must
// not release q, whose last reference the runner checks.
struct NodeCase {
    const char* name;
    std::function<void(TestNode& node, ZmQueue* q)> run;
};

const NodeCase kCases[] = {
    {"registering a queue twice gives two deliveries per event",
     [](TestNode& node, ZmQueue* q) {
         EXPECT_EQ(node.setEventListener(q), ZM_OK);
         EXPECT_EQ(node.setEventListener(q), ZM_OK);
         postStart(node);
         // A single event fills two entries, and each entry has its own reference, so drain()
         // releases the event twice.
         EXPECT_EQ(drain(q), (std::vector<ZmEventType_s>{4, 4}));
     }},
    {"one removal removes one entry",
     [](TestNode& node, ZmQueue* q) {
         node.setEventListener(q);
         node.setEventListener(q);
         // Takes away one of the two entries, so the next event arrives once; after the second
         // removal nobody receives it and the queue stays empty.
         EXPECT_EQ(node.removeEventListener(q), ZM_OK);
         postStart(node);
         EXPECT_EQ(drain(q), (std::vector<ZmEventType_s>{4}));
         EXPECT_EQ(node.removeEventListener(q), ZM_OK);
         postStart(node);
         EXPECT_TRUE(drain(q).empty());
     }},
    {"removing what was never registered answers 1 and changes nothing",
     [](TestNode& node, ZmQueue* q) {
         node.setEventListener(q);
         ZmQueue* stranger = new ZmQueue();
         RecordingListener listener;
         // The answer is the same as for a real removal, so a caller cannot tell from it whether
         // anything was registered.
         EXPECT_EQ(node.removeEventListener(stranger), ZM_OK);
         EXPECT_EQ(node.removeEventListener(&listener), ZM_OK);
         postStart(node);
         EXPECT_EQ(drain(q), (std::vector<ZmEventType_s>{4}));
         stranger->unref();
     }},
    {"null receivers are refused",
     [](TestNode& node, ZmQueue* q) {
         // The casts select the overload; a bare nullptr would fit both the queue and the listener
         // version.
         EXPECT_EQ(node.setEventListener(static_cast<ZmQueue*>(nullptr)), ZM_FAIL);
         EXPECT_EQ(node.setEventListener(static_cast<ZmEventListener*>(nullptr)), ZM_FAIL);
         node.setEventListener(q);
         postStart(node);
         EXPECT_EQ(drain(q), (std::vector<ZmEventType_s>{4}));
     }},
    {"connectables are found by their exact name",
     [](TestNode& node, ZmQueue*) {
         ZmOutputConnectable* out = nullptr;
         ZmInputConnectable* in = nullptr;
         // A new node has no connectables until fillConnectables() is called.
         EXPECT_EQ(node.getOutputConnectable("Audio", &out), ZM_NO_SUCH_CONNECTABLE);
         node.fillConnectables();
         EXPECT_EQ(node.getOutputConnectable("Audio", &out), ZM_OK);
         EXPECT_EQ(out, TestNode::audioOut());
         EXPECT_EQ(node.getOutputConnectable("Video", &out), ZM_OK);
         EXPECT_EQ(out, TestNode::videoOut());
         for (const char* wrong : {"audio", "Aud", "Audio ", "", static_cast<const char*>(nullptr)}) {
             // Set to a valid pointer first, so the null found afterwards proves that a failed
             // lookup clears the output argument.
             out = TestNode::videoOut();
             EXPECT_EQ(node.getOutputConnectable(wrong, &out), ZM_NO_SUCH_CONNECTABLE);
             EXPECT_EQ(out, nullptr);
         }
         EXPECT_EQ(node.getInputConnectable("Video", &in), ZM_OK);
         EXPECT_EQ(in, TestNode::videoIn());
         EXPECT_EQ(node.getInputConnectable("Audio", &in), ZM_NO_SUCH_CONNECTABLE);
         EXPECT_EQ(in, nullptr);
         char** names = nullptr;
         short count = 0;
         EXPECT_EQ(node.listOutputs(names, &count), ZM_OK);
         // Stops before names is indexed past its end. Inside a lambda this leaves only the
         // lambda, so the runner still does its cleanup.
         ASSERT_EQ(count, 2);
         EXPECT_STREQ(names[0], "Audio");
         EXPECT_STREQ(names[1], "Video");
         EXPECT_EQ(node.listInputs(names, &count), ZM_OK);
         ASSERT_EQ(count, 1);
         EXPECT_STREQ(names[0], "Video");
     }},
    {"a DEAD node refuses every state change",
     [](TestNode& node, ZmQueue*) {
         EXPECT_TRUE(node.setCurrentState(ZmNode::STOPPED));
         EXPECT_TRUE(node.setCurrentState(ZmNode::DEAD));
         // Starts at DEAD itself, so even asking a dead node for the state it is already in is
         // refused.
         for (int s = ZmNode::DEAD; s <= ZmNode::STARTED; ++s) {
             EXPECT_FALSE(node.setCurrentState(static_cast<ZmNode::ZmNodeState>(s))) << s;
             EXPECT_EQ(node.getState(), ZmNode::DEAD);
         }
     }},
    {"prefetch on a bare node posts prefetch complete at once",
     [](TestNode& node, ZmQueue* q) {
         node.setEventListener(q);
         node.prefetch();
         // Taken without waiting: prefetch() has to post the event before it returns.
         auto* e = static_cast<ZmEvent*>(q->receive(0, ZmTime()));
         ASSERT_NE(e, nullptr);
         EXPECT_EQ(e->getEventType(), ZM_PREFETCH_COMPLETE_EVENT);
         EXPECT_EQ(e->getSource(), &node);
         e->unref();
     }},
};

TEST(ZmNodeTest, ReceiversConnectablesAndStates) {
    for (const NodeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ZmQueue* q = new ZmQueue();
        {
            // The node lives in an inner scope so that it is gone before the queue's count is
            // checked.
            TestNode node;
            c.run(node, q);
            // Two removals cover the cases that registered q twice; for the others the surplus
            // calls change nothing.
            node.removeEventListener(q);
            node.removeEventListener(q);
        }
        // Reaching 0 shows that neither the node nor an undrained registration has kept a
        // reference to the queue.
        EXPECT_EQ(q->unref(), 0u);
    }
}

TEST(ZmNodeTest, StartsUninitializedWithAnUnknownDurationAndNoLatency) {
    TestNode node;
    EXPECT_EQ(node.getState(), ZmNode::UNINITIALIZED);
    // A duration of -1 seconds means unknown, and a latency that was never set is 2147483647
    // seconds, the largest signed 32-bit value.
    EXPECT_TRUE(node.duration() == ZmTime(-1, 0));
    EXPECT_EQ(node.getLoop(), 0);
    EXPECT_TRUE(node.getStartLatency() == ZmTime(2147483647, 0));
    EXPECT_TRUE(node.getLatency() == ZmTime(2147483647, 0));
    node.setLoop(1);
    EXPECT_EQ(node.getLoop(), 1);
    EXPECT_EQ(node.setDuration(ZmTime(12, 5)), ZM_OK);
    EXPECT_TRUE(node.duration() == ZmTime(12, 5));
}

TEST(ZmNodeTest, ClockOperationsAnswerWhatTheClockAnswers) {
    // The test moves this time by hand. The source and the time base are declared before the node
    // and the clock, so they outlive both users.
    ZmManualTimeSource source(1000.0);
    ZmWin32TimeBase timeBase(nullptr, &source);
    TestNode node;
    ZmBasicClock clock;
    // The same calls on the node and on a clock of its own: every answer must agree,
    // 593 for changes while running included.
    std::vector<std::function<std::vector<double>(ZmClock&)>> steps = {
        [&](ZmClock& c) { return std::vector<double>{double(c.setTimeBase(&timeBase))}; },
        [&](ZmClock& c) {
            // The rate is passed by pointer, so each call gets a fresh variable and nothing
            // written through it can carry over from the node to the clock.
            float rate = 2.0f;
            return std::vector<double>{double(c.setRate(&rate)), c.getRate()};
        },
        [&](ZmClock& c) { return std::vector<double>{double(c.setMediaTime(ZmTime(3, 0)))}; },
        [&](ZmClock& c) {
            // The stop time 1010 lies beyond the latest time the source reaches, 1002.5, so it
            // does not cut the run short.
            return std::vector<double>{double(c.stopAtTime(ZmTime(1010, 0))), c.getStopTime().getValue()};
        },
        [&](ZmClock& c) { return std::vector<double>{double(c.startAtTime(ZmTime(1000, 0)))}; },
        [&](ZmClock& c) {
            // The previous step has started the clock, so starting again and changing the rate,
            // the media time or the time base must each be refused with 593.
            float rate = 1.0f;
            return std::vector<double>{double(c.startAtTime(ZmTime(1000, 0))), double(c.setRate(&rate)),
                                       double(c.setMediaTime(ZmTime())), double(c.setTimeBase(nullptr))};
        },
        [&](ZmClock& c) {
            return std::vector<double>{c.getMediaTime().getValue(), c.getSyncTime().getValue(),
                                       double(c.getTimeBase() == &timeBase)};
        },
        [&](ZmClock& c) {
            c.stop();
            return std::vector<double>{c.getMediaTime().getValue(), double(c.setMediaTime(ZmTime(1, 0)))};
        },
    };
    std::vector<std::vector<double>> fromNode, fromClock;
    for (auto& step : steps) {
        fromNode.push_back(step(node));
        fromClock.push_back(step(clock));
        // Time moves only after both have done the sixth step. Advancing between the node's turn
        // and the clock's would make their answers differ for no fault of either.
        if (fromNode.size() == 6) {
            source.advance(2.5);
        }
    }
    EXPECT_EQ(fromNode, fromClock);
    EXPECT_EQ(fromNode[5], (std::vector<double>{593, 593, 593, 593}));
    // Media time was 3 at source time 1000 and runs at rate 2, so after 2.5 seconds it is 3 + 2.5
    // * 2 = 8.
    EXPECT_EQ(fromNode[6][0], 8.0);
}

TEST(ZmNodeTest, APosterThatCannotBeMadeRefusesTheListenerAndRegistersNothing) {
    EventTally tally;
    RecordingListener listener;
    TestNode node;
    // Set before the listener is registered, since it is that registration which needs the poster.
    node.failPosterCreation();
    EXPECT_EQ(node.setEventListener(&listener), ZM_OUT_OF_MEMORY);
    node.postEvent(new CountingEvent(&node, ZM_ACTIVE_EVENT, &tally));
    // The refused listener is no receiver, so the event goes inside postEvent(). A registration
    // left behind would keep it waiting for a thread that does not exist.
    EXPECT_EQ(tally.destroyed.load(), 1);
    EXPECT_TRUE(listener.calls().empty());
}

}  // namespace
