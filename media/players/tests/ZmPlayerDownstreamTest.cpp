/*
 * Drives a FakePlayer with FakeRenderers, or the manager's own video renderer, behind its outputs
 * and checks that the player starts, ends, stops and changes its time base together with them.
 * makePlayer connects the renderers, attaches the event queue and only then lets the player
 * initialise, after which it follows the master time base. Time moves only through
 * source_.advance, so media times and durations come out as exact numbers. The tests read the
 * player's events in order from the queue and the calls the renderers received from their
 * counters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ZmCatastrophicErrorEvent.h"
#include "ZmDurationChangedEvent.h"
#include "ZmManualTimeSource.h"
#include "ZmTimeBase.h"
#include "ZmVideoFormat.h"
#include "ZmVideoRenderer.h"
#include "ZmWin32TimeBase.h"
#include "support/EventQueue.h"
#include "support/FakePlayer.h"
#include "support/FakeRenderer.h"
#include "support/HangLimit.h"
#include "support/TestManager.h"

namespace {

// A player on the master time base (a manual clock) with renderers behind the outputs the
// test asks for; the player owns the renderers.
class ZmPlayerDownstreamTest : public ::testing::Test {
protected:
    ZmPlayerDownstreamTest() : manager_(new TestManager(&source_)) {
        manager_->initSubSystem(ZmManager::kTimers);
    }
    // The queue listens to the player, so it goes first, and the manager, whose time base the
    // player uses, closes last. A test that has destroyed the player itself leaves player_ null,
    // which delete ignores.
    ~ZmPlayerDownstreamTest() override {
        events_.reset();
        delete player_;
        manager_->closeManager();
    }

    // A null renderer means that the player is built without that output at all, not with an
    // unconnected one. A failed ASSERT in here ends only this helper, and the calling test runs
    // on.
    void makePlayer(FakeRenderer* audio, FakeRenderer* video) {
        FakePlayer::Options options;
        options.holdInitialization = true;
        options.audio = audio != nullptr;
        options.video = video != nullptr;
        player_ = new FakePlayer(manager_, options);
        if (audio) {
            player_->connect(player_->audioOutput(), audio);
        }
        if (video) {
            player_->connect(player_->videoOutput(), video);
        }
        // The queue has to listen before initialisation is released; otherwise the player thread
        // could post its initialized event with nobody there to receive it.
        events_ = std::make_unique<EventQueue>(player_);
        ASSERT_TRUE(player_->releaseInitialization());
        ASSERT_EQ(events_->nextType(), ZM_INITIALIZED_EVENT);
        ASSERT_EQ(player_->setTimeBase(manager_->getMasterTimeBase()), ZM_OK);
    }

    ZmTime now() { return manager_->getMasterTimeBase()->getRefTime(); }

    // Waits until the player thread has handled what was queued before.
    void settle() { ASSERT_TRUE(player_->runOnPlayerThread([] {})); }

    // Declared before manager_, which is given its address in the constructor, so the clock is
    // built first and is still there when the destructor closes the manager.
    ZmManualTimeSource source_{1000.0};
    TestManager* manager_;
    FakePlayer* player_ = nullptr;
    std::unique_ptr<EventQueue> events_;
};

// With no renderer to wait for, the end of the player's own media is enough to end it. The
// duration event still comes first, although the clock has not moved since the start.
TEST_F(ZmPlayerDownstreamTest, WithoutOutputsItStartsAtOnceAndEndsWithItsOwnMedia) {
    makePlayer(nullptr, nullptr);
    EXPECT_EQ(player_->startAtTime(now()), ZM_OK);
    EXPECT_EQ(events_->nextType(), ZM_START_EVENT);
    EXPECT_EQ(player_->getState(), ZmNode::STARTED);

    ASSERT_TRUE(player_->endOwnMedia());
    EXPECT_EQ(events_->nextType(), ZM_DURATION_CHANGED_EVENT);
    EXPECT_EQ(events_->nextType(), ZM_END_OF_MEDIA_EVENT);
    EXPECT_EQ(player_->getState(), ZmNode::STOPPED);
}

// The start runs on a second thread because startAtTime blocks until the renderers have answered.
// Both renderers see their start before either answers, so the player asks them all first and then
// waits, instead of waiting for one before asking the next.
TEST_F(ZmPlayerDownstreamTest, StartingReturnsOnlyOnceEveryRendererAnswered) {
    auto* audio = new FakeRenderer(FakeRenderer::StartAnswer::ON_REQUEST);
    auto* video = new FakeRenderer(FakeRenderer::StartAnswer::ON_REQUEST);
    makePlayer(audio, video);

    std::atomic<bool> returned{false};
    ZmResult result = 0;
    std::thread starter([&] {
        result = player_->startAtTime(now());
        returned = true;
    });
    ASSERT_TRUE(waitUntil([&] { return audio->count("start") == 1 && video->count("start") == 1; }));
    audio->answerStart();
    EXPECT_FALSE(returned.load());
    video->answerStart();
    // result is a plain variable written by the other thread; it may be read only after the join,
    // which orders the write before the read.
    starter.join();
    EXPECT_EQ(result, ZM_OK);
    EXPECT_EQ(events_->nextType(), ZM_START_EVENT);
}

// A start without an answer is fatal, not just refused: the waiting caller gets ZM_FAIL, the
// listener gets a catastrophic error with the same code, and later starts are turned away with
// ZM_PLAYER_DEAD. The default limit of 5 s is only compared; the test then shortens it to 0.05 s
// so that it need not wait that long.
TEST_F(ZmPlayerDownstreamTest, ARendererThatNeverAnswersFailsThePlayer) {
    EXPECT_TRUE(ZmPlayer::defaultStartAnswerLimit() == ZmTime(5, 0));
    makePlayer(new FakeRenderer(FakeRenderer::StartAnswer::NEVER), nullptr);
    player_->setStartAnswerLimit(ZmTime(0.05));

    EXPECT_EQ(player_->startAtTime(now()), ZM_FAIL);
    ZmEvent* event = events_->next();
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->getEventType(), ZM_CATASTROPHIC_ERROR_EVENT);
    EXPECT_EQ(static_cast<ZmCatastrophicErrorEvent*>(event)->getResult(), ZM_FAIL);
    event->unref();
    EXPECT_EQ(player_->getState(), ZmNode::DEAD);
    EXPECT_EQ(player_->startAtTime(now()), ZM_PLAYER_DEAD);
}

TEST_F(ZmPlayerDownstreamTest, ALoopingClipRestartsFromZeroWithoutReportingItsEnd) {
    auto* audio = new FakeRenderer();
    makePlayer(audio, nullptr);
    player_->setLoop(1);
    ASSERT_EQ(player_->startAtTime(now()), ZM_OK);
    ASSERT_EQ(events_->nextType(), ZM_START_EVENT);
    // Puts the media time at 4 s, so that the zero read after the restart shows that the clip went
    // back to its beginning.
    source_.advance(4.0);

    audio->endMedia();
    ASSERT_TRUE(player_->endOwnMedia());
    EXPECT_EQ(events_->nextType(), ZM_START_EVENT);
    EXPECT_EQ(audio->count("start"), 2);
    EXPECT_EQ(audio->count("setLoop 1"), 1);
    EXPECT_EQ(player_->getState(), ZmNode::STARTED);
    EXPECT_TRUE(player_->getMediaTime() == ZmTime::zero());
    // Neither a duration change nor an end of media may follow: to listeners a loop shows only as
    // another start event.
    EXPECT_TRUE(events_->drain().empty());
}

TEST_F(ZmPlayerDownstreamTest, AnUnknownDurationIsReportedBeforeTheEnd) {
    auto* audio = new FakeRenderer();
    makePlayer(audio, nullptr);
    EXPECT_TRUE(player_->getDuration() == ZmTime(-1, 0));
    EXPECT_TRUE(audio->duration() == ZmTime(-1, 0));
    ASSERT_EQ(player_->startAtTime(now()), ZM_OK);
    ASSERT_EQ(events_->nextType(), ZM_START_EVENT);
    // The clip started at media time 0 and the clock now stands 3 s later, so the end fixes the
    // unknown duration of -1 at 3 s.
    source_.advance(3.0);

    // The source ends first: the player waits for its renderer.
    ASSERT_TRUE(player_->endOwnMedia());
    EXPECT_EQ(player_->getState(), ZmNode::STARTED);
    audio->endMedia();
    settle();

    ZmEvent* changed = events_->next();
    ASSERT_NE(changed, nullptr);
    ASSERT_EQ(changed->getEventType(), ZM_DURATION_CHANGED_EVENT);
    EXPECT_TRUE(static_cast<ZmDurationChangedEvent*>(changed)->oldDuration == ZmTime(-1, 0));
    EXPECT_TRUE(static_cast<ZmDurationChangedEvent*>(changed)->newDuration == ZmTime(3, 0));
    changed->unref();
    EXPECT_EQ(events_->nextType(), ZM_END_OF_MEDIA_EVENT);
    EXPECT_TRUE(player_->getDuration() == ZmTime(3, 0));
    EXPECT_TRUE(player_->getMediaTime() == ZmTime(3, 0));
    EXPECT_EQ(player_->getState(), ZmNode::STOPPED);
    // The end of the media makes the player stop its renderer too, and exactly once.
    EXPECT_EQ(audio->count("stop"), 1);
}

TEST_F(ZmPlayerDownstreamTest, ARendererStoppingEarlyWaitsForThePlayersOwnStopTime) {
    auto* audio = new FakeRenderer();
    makePlayer(audio, nullptr);
    ASSERT_EQ(player_->startAtTime(now()), ZM_OK);
    ASSERT_EQ(events_->nextType(), ZM_START_EVENT);

    audio->reachStopTime();
    // Without this wait the checks below could pass merely because the player thread had not yet
    // looked at the renderer's report.
    settle();
    EXPECT_EQ(player_->getState(), ZmNode::STARTED);
    EXPECT_TRUE(events_->drain().empty());

    ASSERT_TRUE(player_->reachOwnStopTime());
    EXPECT_EQ(events_->nextType(), ZM_STOP_AT_TIME_EVENT);
    EXPECT_EQ(player_->getState(), ZmNode::STOPPED);
    EXPECT_TRUE(events_->drain().empty());
}

TEST_F(ZmPlayerDownstreamTest, ARefusedTimeBaseIsTakenBackFromEveryNodeThatTookIt) {
    auto* audio = new FakeRenderer();
    auto* video = new FakeRenderer();
    makePlayer(audio, video);
    ZmTimeBase* master = manager_->getMasterTimeBase();
    // Lives only as long as this test body, while the player and its renderers last until the
    // fixture's destructor; after the refusal none of them may still point to it.
    ZmWin32TimeBase other(manager_, &source_);
    // The video renderer is listed first (newest first) and takes the new one.
    audio->refuseTimeBase(&other);

    EXPECT_EQ(player_->setTimeBase(&other), ZM_FAIL);
    EXPECT_EQ(player_->getTimeBase(), master);
    EXPECT_EQ(audio->getTimeBase(), master);
    EXPECT_EQ(video->getTimeBase(), master);
    // One call for the master in makePlayer, one for the new time base and one that puts the
    // master back.
    EXPECT_EQ(video->count("setTimeBase"), 3);
}

TEST_F(ZmPlayerDownstreamTest, TheDefaultVideoRendererStartsAndStopsWithThePlayer) {
    FakePlayer::Options options;
    options.holdInitialization = true;
    options.video = true;
    options.videoFormats = {new ZmVideoFormat(4, 4, ZM_PIXEL_FORMAT_RGB24, ZmFormat::STYLE_DIRECT)};
    player_ = new FakePlayer(manager_, options);
    // Gives up the test's own reference, now that the player has been built with the format.
    options.videoFormats[0]->unref();
    manager_->addPlayer(player_);
    // Only a video output exists, so the result names video alone. The renderer behind it is made
    // by the manager, not by the test.
    ASSERT_EQ(manager_->connectAllUnconnected(player_), ZM_CONNECTED_VIDEO);
    ZmVideoRenderer* renderer = nullptr;
    ASSERT_EQ(player_->getVideoRenderer(&renderer), ZM_OK);
    ASSERT_NE(renderer, nullptr);
    events_ = std::make_unique<EventQueue>(player_);
    ASSERT_TRUE(player_->releaseInitialization());
    ASSERT_EQ(events_->nextType(), ZM_INITIALIZED_EVENT);
    ASSERT_EQ(player_->setTimeBase(manager_->getMasterTimeBase()), ZM_OK);
    EXPECT_EQ(renderer->getTimeBase(), manager_->getMasterTimeBase());

    EXPECT_EQ(player_->startAtTime(now()), ZM_OK);
    EXPECT_EQ(events_->nextType(), ZM_START_EVENT);
    EXPECT_EQ(renderer->getState(), ZmNode::STARTED);
    player_->stop();
    EXPECT_EQ(events_->nextType(), ZM_STOP_BY_REQUEST_EVENT);
    EXPECT_EQ(renderer->getState(), ZmNode::STOPPED);

    // The manager destroys the player, which deletes its renderer.
    events_.reset();
    EXPECT_EQ(manager_->destroyPlayer(player_), ZM_OK);
    // The fixture's destructor deletes player_ as well; null keeps it from deleting the player a
    // second time.
    player_ = nullptr;
}

TEST_F(ZmPlayerDownstreamTest, RenderersAreLookedUpBehindTheirOutputs) {
    makePlayer(new FakeRenderer(), nullptr);
    // A made-up address that is compared but never followed. Being neither null nor a real
    // renderer, it shows that a player without a video output answers ZM_OK and does not write to
    // the pointer.
    auto* untouched = reinterpret_cast<ZmVideoRenderer*>(0x4321);
    ZmVideoRenderer* renderer = untouched;
    EXPECT_EQ(player_->getVideoRenderer(&renderer), ZM_OK);
    EXPECT_EQ(renderer, untouched);
    EXPECT_EQ(player_->getVideoRenderer(nullptr), ZM_FAIL);

    FakePlayer::Options options;
    options.withThread = false;
    options.video = true;
    FakePlayer unconnected(manager_, options);
    // Here the output exists but nothing is connected to it, and that is a failure, unlike the
    // missing output above.
    EXPECT_EQ(unconnected.getVideoRenderer(&renderer), ZM_FAIL);
    // Starts out non-null so that the null found afterwards must have been written by the failed
    // call.
    ZmAudioOutputPort* port = reinterpret_cast<ZmAudioOutputPort*>(0x1234);
    EXPECT_EQ(unconnected.getNewAudioPort(&port), ZM_FAIL);
    EXPECT_EQ(port, nullptr);
}

}  // namespace
