/*
 * Checks how calls reach a player and how they are answered: from other threads they are queued
 * for the player thread, while on the player thread itself they get a fixed answer at once. The
 * later tests cover what waiting callers and listeners are told when the player fails, has no
 * thread or is destroyed. Tests that need a working player create it held, attach an EventQueue
 * and then call initialize, so that the initialized event is taken off the queue before the real
 * checks begin.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ZmCatastrophicErrorEvent.h"
#include "ZmManualTimeSource.h"
#include "ZmPlayerAPIEvent.h"
#include "ZmQueue.h"
#include "ZmTimeBase.h"
#include "support/EventQueue.h"
#include "support/FakePlayer.h"
#include "support/HangLimit.h"
#include "support/TestManager.h"

namespace {

class ZmPlayerTest : public ::testing::Test {
protected:
    ZmPlayerTest() : manager_(new TestManager(&source_)) {
        manager_->initSubSystem(ZmManager::kTimers);
    }
    // The players belong to the test bodies and are gone by now, so the manager closes after the
    // last of them.
    ~ZmPlayerTest() override { manager_->closeManager(); }

    // Held at UNINITIALIZED until the test has its listener in place.
    FakePlayer::Options held() {
        FakePlayer::Options options;
        options.holdInitialization = true;
        return options;
    }

    // Lets the player initialise and waits for its report.
    void initialize(FakePlayer& player, EventQueue& events) {
        ASSERT_TRUE(player.releaseInitialization());
        ASSERT_EQ(events.nextType(), ZM_INITIALIZED_EVENT);
    }

    // Gives 0 when no event came and -1 for an event of another type, so a failed comparison tells
    // the two apart. The code is read before unref, after which the event may no longer exist.
    ZmResult catastrophicCode(EventQueue& events) {
        ZmEvent* event = events.next();
        if (!event) {
            return 0;
        }
        ZmResult code = event->getEventType() == ZM_CATASTROPHIC_ERROR_EVENT
                            ? static_cast<ZmCatastrophicErrorEvent*>(event)->getResult()
                            : -1;
        event->unref();
        return code;
    }

    ZmManualTimeSource source_{1000.0};
    TestManager* manager_;
};

TEST_F(ZmPlayerTest, RatesAreRefusedWithoutAPointerAndSmallOnesBecomeZero) {
    FakePlayer player(manager_, held());
    EventQueue events(&player);
    initialize(player, events);

    EXPECT_EQ(player.setRate(nullptr), ZM_FAIL);
    // Both a tiny and a negative rate are accepted but turned into 0, and the corrected value is
    // written back through the pointer: 0.0005 goes in and 0 comes out, whereas 1.5 below passes
    // unchanged.
    for (float asked : {0.0005f, -1.0f}) {
        float rate = asked;
        EXPECT_EQ(player.setRate(&rate), ZM_OK) << asked;
        EXPECT_EQ(rate, 0.0f) << asked;
        EXPECT_EQ(player.getRate(), 0.0f) << asked;
    }
    float rate = 1.5f;
    EXPECT_EQ(player.setRate(&rate), ZM_OK);
    EXPECT_EQ(rate, 1.5f);
    EXPECT_EQ(player.getRate(), 1.5f);
}

TEST_F(ZmPlayerTest, CallsOnThePlayerThreadAnswerWithoutSending) {
    FakePlayer player(manager_, held());
    EventQueue events(&player);
    initialize(player, events);

    // The starting values differ from the expected answers, so a call that left its variable alone
    // would be noticed.
    ZmNode::ZmNodeState state = ZmNode::STARTED;
    ZmResult start = 0;
    ZmTime latency(7, 0);
    float rate = 0;
    ASSERT_TRUE(player.runOnPlayerThread([&] {
        state = player.getState();
        start = player.startAtTime(ZmTime(1000, 0));
        latency = player.getStartLatency();
        rate = player.getRate();
    }));
    EXPECT_EQ(state, ZmNode::DEAD);
    EXPECT_EQ(start, ZM_BLOCKING_ON_PLAYER_THREAD);
    EXPECT_TRUE(latency == ZmTime::zero());
    EXPECT_EQ(rate, -1.0f);
    // Asked from the test's thread, the player is merely stopped; the DEAD above was a refusal to
    // answer and not its state.
    EXPECT_EQ(player.getState(), ZmNode::STOPPED);
}

// The early start is refused without harming the player: it stays uninitialized, and the same call
// succeeds once initialisation is through.
TEST_F(ZmPlayerTest, StartingBeforeInitializationIsRefused) {
    FakePlayer player(manager_, held());
    EventQueue events(&player);

    EXPECT_EQ(player.startAtTime(ZmTime(1000, 0)), ZM_FAIL);
    EXPECT_EQ(player.getState(), ZmNode::UNINITIALIZED);

    initialize(player, events);
    EXPECT_EQ(player.startAtTime(ZmTime(1000, 0)), ZM_OK);
    EXPECT_EQ(player.getState(), ZmNode::STARTED);
}

TEST_F(ZmPlayerTest, CallsThatDoNotWaitShowInTheNextGetter) {
    FakePlayer player(manager_, held());
    EventQueue events(&player);
    initialize(player, events);

    // setLoop returns without waiting, but the getter's request is queued behind it and is
    // answered only after it has been handled. That is why no sleep is needed between the pairs.
    player.setLoop(1);
    EXPECT_EQ(player.getLoop(), 1);
    player.setMaster(1);
    EXPECT_EQ(player.isMaster(), 1);
    player.suspend();
    EXPECT_EQ(player.isSuspended(), 1);
    player.resume();
    EXPECT_EQ(player.isSuspended(), 0);
    player.prefetch();
    EXPECT_EQ(player.getState(), ZmNode::PREFETCHING);
}

TEST_F(ZmPlayerTest, UnknownRequestsAreIgnored) {
    FakePlayer player(manager_, held());
    EventQueue events(&player);
    initialize(player, events);

    // Sending succeeds even though the player does nothing with the request. The getters that
    // follow queue up behind it, so it has been handled by the time the events are checked.
    EXPECT_EQ(player.sendRequest(12, false, [](ZmPlayerAPIEvent& r) { r.flag = 1; }), ZM_OK);
    EXPECT_EQ(player.getState(), ZmNode::STOPPED);
    EXPECT_EQ(player.getLoop(), 0);
    EXPECT_TRUE(events.drain().empty());
}

TEST_F(ZmPlayerTest, APlayerWithoutThreadShutsDownOnTheDestroyingThread) {
    FakePlayer::Options options;
    options.withThread = false;
    auto* player = new FakePlayer(manager_, options);
    EventQueue events(player);

    // Nothing would ever answer: callers are told at once.
    EXPECT_EQ(player->startAtTime(ZmTime(1000, 0)), ZM_PLAYER_DEAD);
    EXPECT_EQ(player->getState(), ZmNode::DEAD);

    std::thread::id shutdownThread;
    int shutdowns = 0;
    // The counters are members of the player and vanish with it, so they are copied out while it
    // still exists.
    player->afterShutdown = [&] {
        shutdownThread = player->shutdownThread;
        shutdowns = player->shutdowns;
    };
    delete player;
    // The queue outlives the player here and has to be told that the node it listened to is gone.
    events.nodeGone();
    EXPECT_EQ(shutdowns, 1);
    EXPECT_EQ(shutdownThread, std::this_thread::get_id());
    EXPECT_EQ(catastrophicCode(events), ZM_FAIL);
    EXPECT_TRUE(events.drain().empty());
}

TEST_F(ZmPlayerTest, OnlyAPlayerThatNeverInitializedReportsAFailureAtShutdown) {
    auto* playing = new FakePlayer(manager_, held());
    EventQueue playingEvents(playing);
    initialize(*playing, playingEvents);
    ASSERT_EQ(playing->startAtTime(ZmTime(1000, 0)), ZM_OK);
    ASSERT_EQ(playingEvents.nextType(), ZM_START_EVENT);
    delete playing;
    playingEvents.nodeGone();
    EXPECT_TRUE(playingEvents.drain().empty());

    // This one is deleted while its initialisation is still held back, so the destructor has to
    // finish without releaseInitialization ever being called.
    auto* failing = new FakePlayer(manager_, held());
    EventQueue failingEvents(failing);
    delete failing;
    failingEvents.nodeGone();
    EXPECT_EQ(catastrophicCode(failingEvents), ZM_FAIL);
}

TEST_F(ZmPlayerTest, AFailureAnswersEveryCallerStillWaiting) {
    FakePlayer player(manager_, held());
    EventQueue events(&player);
    initialize(player, events);

    // The player thread is busy (outside its lock) while three callers queue up, then fails.
    std::atomic<bool> busy{false};
    std::thread worker([&] {
        player.runOnPlayerThread([&] {
            // The step is run with the player's lock held. It is let go so that the three callers
            // can queue their requests, and taken again before catastrophicError.
            player.unlock();
            busy = true;
            waitUntil([&] { return player.getApiQueue()->length() == 3; });
            player.lock();
            player.catastrophicError(ZM_GRAPH_NO_RENDERERS);
        });
    });
    // The callers may start only once the player thread is busy. A request handled before that
    // would never be in the queue, and its length would not reach 3.
    ASSERT_TRUE(waitUntil([&] { return busy.load(); }));

    ZmResult started = 0;
    ZmResult timed = 0;
    ZmNode::ZmNodeState state = ZmNode::STARTED;
    std::thread a([&] { started = player.startAtTime(ZmTime(1000, 0)); });
    std::thread b([&] { timed = player.setMediaTime(ZmTime(2, 0)); });
    std::thread c([&] { state = player.getState(); });
    a.join();
    b.join();
    c.join();
    worker.join();

    EXPECT_EQ(started, ZM_FAIL);
    EXPECT_EQ(timed, ZM_FAIL);
    EXPECT_EQ(state, ZmNode::DEAD);
    EXPECT_EQ(catastrophicCode(events), ZM_GRAPH_NO_RENDERERS);
    // The callers caught by the failure got ZM_FAIL, but one that comes after it is told that the
    // player is dead.
    EXPECT_EQ(player.startAtTime(ZmTime(1000, 0)), ZM_PLAYER_DEAD);
}

TEST_F(ZmPlayerTest, CallersOnOtherThreadsAllReturnWhileThePlayerIsDestroyed) {
    auto* player = new FakePlayer(manager_, held());
    {
        EventQueue events(player);
        initialize(*player, events);
    }

    std::atomic<int> calling{0};
    std::atomic<int> returned{0};
    // Repeats step until it returns true, which each step does once it sees a dead player's
    // answer. A thread is counted in calling after its first step, whatever that returned, so the
    // wait for 4 means that every thread has completed at least one. step is copied because the
    // lambda passed in is gone before the thread is.
    auto caller = [&](auto step) {
        return std::thread([&, step] {
            bool counted = false;
            while (!step()) {
                if (!counted) {
                    counted = true;
                    ++calling;
                }
            }
            if (!counted) {
                ++calling;
            }
            ++returned;
        });
    };
    std::vector<std::thread> threads;
    threads.push_back(caller([&] { return player->getState() == ZmNode::DEAD; }));
    // While the player lives, getLoop sees the 1 just set; the 0 is the answer of a dead player.
    threads.push_back(caller([&] {
        player->setLoop(1);
        return player->getLoop() == 0;
    }));
    threads.push_back(caller([&] {
        return player->startAtTime(ZmTime(1000, 0)) == ZM_PLAYER_DEAD;
    }));
    threads.push_back(caller([&] {
        player->stop();
        return player->getState() == ZmNode::DEAD;
    }));
    ASSERT_TRUE(waitUntil([&] { return calling.load() == 4; }));

    // The callers must be gone before the player's memory is.
    player->afterShutdown = [&] {
        for (std::thread& thread : threads) {
            thread.join();
        }
    };
    delete player;
    EXPECT_EQ(returned.load(), 4);
}

}  // namespace
