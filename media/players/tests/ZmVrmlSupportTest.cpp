/*
 * Feeds clip fields into ZmVrmlSupport and compares the text log of calls that a RecordingPlayer
 * received, then checks the handing out of audio ports and the ties to the manager. bindPlayer
 * registers a player, binds it and finishes it; applyFields sets the four fields in one batch;
 * takeCalls returns the log and empties it, so each check sees only the calls since the last one.
 * The clock is never advanced, which is why the expected times can be written as fixed numbers
 * around 5000.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ZmManualTimeSource.h"
#include "ZmBaseVideoRenderer.h"
#include "ZmTimeBase.h"
#include "ZmVrmlSupport.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingPlayer.h"
#include "support/RecordingPort.h"
#include "support/TestManager.h"

namespace {

using Calls = std::vector<std::string>;

// The glue over a recording player on a manual clock standing at 5000 s, with the default
// start-up latency of 0.1 s.
class ZmVrmlSupportTest : public ::testing::Test {
protected:
    ZmVrmlSupportTest() : manager_(new TestManager(&source_)) {
        manager_->initSubSystem(ZmManager::kTimers);
        support_ = new ZmVrmlSupport(manager_);
    }
    // The support goes before the manager, since its destructor may ask the manager to destroy a
    // bound player. manager_ is null when the test has closed the manager itself.
    ~ZmVrmlSupportTest() override {
        delete support_;
        if (manager_) {
            manager_->closeManager();
        }
    }

    // The player must be added to the manager before the support finishes it, because an unknown
    // player is refused. With no field changes pending, the time base is the only call expected.
    // The manager owns the player, and the returned pointer is dead after destroyPlayer.
    RecordingPlayer* bindPlayer(ZmTime duration) {
        auto* player = new RecordingPlayer(manager_, duration);
        manager_->addPlayer(player);
        support_->setPlayer(player);
        EXPECT_EQ(support_->finishInitializingPlayer(), ZM_OK);
        EXPECT_EQ(player->takeCalls(), Calls{"setTimeBase"});
        return player;
    }

    // Nothing reaches the player before doneChangingFields. The setters run in a different order
    // from the calls in the expected logs, so that order comes from the support and not from the
    // caller.
    void applyFields(ZmTime start, ZmTime stop, char loop, float rate = 1.0f) {
        support_->beginChangingFields(now());
        support_->setStartTime(start);
        support_->setStopTime(stop);
        support_->setRate(rate);
        support_->setLoop(loop);
        support_->doneChangingFields();
    }

    ZmTime now() { return manager_->getMasterTimeBase()->getRefTime(); }

    ZmManualTimeSource source_{5000.0};
    TestManager* manager_;
    ZmVrmlSupport* support_;
};

// expected is the complete log in order, so an extra or a missing call fails a case just as a
// wrong time does.
struct StartCase {
    const char* name;
    double start;  // relative to now
    double stop;   // relative to now; NAN: no stop time
    char loop;
    double duration;
    bool pictures;  // a movie's player
    Calls expected;
};

// A clip joined where it has got to runs its clock from now (5000 s) at that media time, so
// that the media time is where the world's time puts the clip; one due ahead waits for it.
TEST_F(ZmVrmlSupportTest, FieldsBecomePlayerCallsByTheStartRules) {
    // The joined media times follow from the age of the start. A looping clip takes the remainder:
    // 10807 s at a duration of 30 s is 360 rounds plus 7 s, and 10.25 s at 1.5 s is 6 rounds plus
    // 1.25 s. An age of 0.05 s lies within the latency of 0.1 s, so a sound begins at 0, while a
    // movie is put at 0.05 s. Where the stop time equals the start, it is cleared by a second
    // stopAtTime max just before the start.
    const StartCase cases[] = {
        {"started 10 s ago",
         -10, NAN, 0, 30, false,
         {"setLoop 0", "setRate 1.000", "stopAtTime max", "setMediaTime 10.000",
          "startAtTime 5000.000"}},
        {"started within the start-up latency: whole, that much late",
         -0.05, NAN, 0, 30, false,
         {"setLoop 0", "setRate 1.000", "stopAtTime max", "setMediaTime 0.000",
          "startAtTime 5000.000"}},
        {"a clip under 2 s begins at its start",
         -10, NAN, 0, 1.5, false,
         {"setLoop 0", "setRate 1.000", "stopAtTime max", "setMediaTime 0.000",
          "startAtTime 5000.000"}},
        {"a looping sound under 2 s begins at its start too",
         -10.25, NAN, 1, 1.5, false,
         {"setLoop 1", "setRate 1.000", "stopAtTime max", "setMediaTime 0.000",
          "startAtTime 5000.000"}},
        {"a looping movie under 2 s shows the picture of its time",
         -10.25, NAN, 1, 1.5, true,
         {"setLoop 1", "setRate 1.000", "stopAtTime max", "setMediaTime 1.250",
          "startAtTime 5000.000"}},
        {"a movie's pictures are not held back by the sound's latency",
         -0.05, NAN, 0, 30, true,
         {"setLoop 0", "setRate 1.000", "stopAtTime max", "setMediaTime 0.050",
          "startAtTime 5000.000"}},
        {"three hours in, not looping: not started",
         -10800, NAN, 0, 30, false,
         {"setLoop 0", "setRate 1.000", "stopAtTime max"}},
        {"two hours less 100 s in, not looping: where it has got to",
         -7100, NAN, 0, 9000, false,
         {"setLoop 0", "setRate 1.000", "stopAtTime max", "setMediaTime 7100.000",
          "startAtTime 5000.000"}},
        {"three hours in, looping: the remainder",
         -10807, NAN, 1, 30, false,
         {"setLoop 1", "setRate 1.000", "stopAtTime max", "setMediaTime 7.000",
          "startAtTime 5000.000"}},
        {"a start in the future",
         5, NAN, 0, 30, false,
         {"setLoop 0", "setRate 1.000", "stopAtTime max", "setMediaTime 0.000",
          "startAtTime 5005.000"}},
        {"a stop time equal to the start clears the stop time",
         -10, -10, 0, 30, false,
         {"setLoop 0", "setRate 1.000", "stopAtTime max", "setMediaTime 10.000",
          "stopAtTime max", "startAtTime 5000.000"}},
        {"a later stop time is passed on",
         -10, 20, 0, 30, false,
         {"setLoop 0", "setRate 1.000", "stopAtTime 5020.000", "setMediaTime 10.000",
          "startAtTime 5000.000"}},
    };
    // Shared by all the movie cases and declared outside the loop, so it outlives each player that
    // shows it.
    ZmBaseVideoRenderer pictures(manager_);
    for (const StartCase& c : cases) {
        RecordingPlayer* player = bindPlayer(ZmTime(c.duration));
        // Has to come before the fields are applied, because whether the player has pictures
        // decides between the sound and the movie rules at that moment.
        if (c.pictures) {
            player->showPictures(&pictures);
        }
        ZmTime start = now() + ZmTime(c.start);
        // NAN is unequal even to itself, so it has to be recognised with isnan. It becomes the
        // maximum time, which the log shows as "max".
        ZmTime stop = std::isnan(c.stop) ? ZmTime::maxTime() : now() + ZmTime(c.stop);
        applyFields(start, stop, c.loop);
        EXPECT_EQ(player->takeCalls(), c.expected) << c.name;
        // Gives the next case a new player with an empty log that has not been started.
        support_->destroyPlayer();
    }
}

// The world sets a start at the time of its event; the player hears of it later, as late as a
// busy machine makes its threads. Only how long before that event the start was joins the
// clip where it has got to.
TEST_F(ZmVrmlSupportTest, AStartIsJoinedByTheTimeOfTheEventThatSetItNotWhenThePlayerHearsOfIt) {
    struct Case {
        const char* name;
        double start;  // relative to the event that sets it
        Calls expected;
    };
    // The event lies at 4999.75. A start set at 4999.70 is 0.3 s old by the clock, more than the
    // latency of 0.1 s, but only 0.05 s older than its event, so the clip plays whole. A start at
    // 4989.75 is 10 s older than its event and is joined; its media time is then measured to the
    // clock, 5000 - 4989.75 = 10.25.
    const Case cases[] = {
        {"set at its own time, heard 0.25 s later: whole, that much late",
         0, {"setLoop 0", "setRate 1.000", "stopAtTime max", "setMediaTime 0.000", "startAtTime 5000.000"}},
        {"set 0.05 s after it: whole",
         -0.05, {"setLoop 0", "setRate 1.000", "stopAtTime max", "setMediaTime 0.000", "startAtTime 5000.000"}},
        {"set 10 s after it: where the clock has got to",
         -10, {"setLoop 0", "setRate 1.000", "stopAtTime max", "setMediaTime 10.250", "startAtTime 5000.000"}},
    };
    for (const Case& c : cases) {
        RecordingPlayer* player = bindPlayer(ZmTime(30.0));
        const ZmTime event = now() - ZmTime(0.25);
        // applyFields would open the batch at the current time; here the batch has to carry the
        // earlier time of the event.
        support_->beginChangingFields(event);
        support_->setStartTime(event + ZmTime(c.start));
        support_->setStopTime(ZmTime::maxTime());
        support_->setRate(1.0f);
        support_->setLoop(0);
        support_->doneChangingFields();
        EXPECT_EQ(player->takeCalls(), c.expected) << c.name;
        support_->destroyPlayer();
    }
}

TEST_F(ZmVrmlSupportTest, ANegativeLatencyDelaysEachStartOnceAndKeepsTheStoredStart) {
    // A latency of -0.2 s moves the start from 5005 to 5005.2.
    manager_->setStartUpLatency(ZmTime(-0.2));
    RecordingPlayer* player = bindPlayer(ZmTime(30.0));
    ZmTime start = now() + ZmTime(5.0);
    applyFields(start, ZmTime::maxTime(), 0);
    EXPECT_EQ(player->takeCalls().back(), "startAtTime 5005.200");

    for (int i = 1; i <= 3; ++i) {
        // Outside a batch each new stop time is applied at once and starts the player again. If
        // the delay were added to the stored start, the rounds would give 5005.4, 5005.6 and so
        // on; both the call and the stored field must stay the same.
        support_->setStopTime(now() + ZmTime(100.0 * i));
        Calls calls = player->takeCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "startAtTime 5005.200") << i;
        EXPECT_TRUE(support_->getStartTime() == start) << i;
    }
}

TEST_F(ZmVrmlSupportTest, ALoopChangeRestartsOnlyAStoppedPlayer) {
    RecordingPlayer* player = bindPlayer(ZmTime(30.0));
    applyFields(now() - ZmTime(10.0), ZmTime::maxTime(), 0);
    player->takeCalls();

    // A playing player only needs to be told the new loop value; starting it again would interrupt
    // the sound.
    support_->setLoop(1);
    EXPECT_EQ(player->takeCalls(), Calls{"setLoop 1"});

    support_->stop();
    EXPECT_EQ(player->takeCalls(), Calls{"stop"});
    // Now that the player is stopped, the same kind of change starts it again, placed by the
    // unchanged start time: 5000 - 4990 = 10 s. Rate and stop time have not changed and are not
    // sent again.
    support_->setLoop(0);
    EXPECT_EQ(player->takeCalls(),
              (Calls{"setLoop 0", "setMediaTime 10.000", "startAtTime 5000.000"}));
}

TEST_F(ZmVrmlSupportTest, ChangesWithoutControlAreAppliedInOneGoWhenControlReturns) {
    RecordingPlayer* player = bindPlayer(ZmTime(30.0));
    applyFields(now() - ZmTime(10.0), ZmTime::maxTime(), 0);
    player->takeCalls();

    EXPECT_EQ(support_->setPlayerControl(0), ZM_OK);
    support_->setStartTime(now() - ZmTime(10.0));
    support_->setRate(2.0f);
    // The loop is already 0, yet setting it counts as a change and shows up in the log below.
    support_->setLoop(0);
    EXPECT_TRUE(player->takeCalls().empty());

    EXPECT_EQ(support_->setPlayerControl(1), ZM_OK);
    // The playing clip is stopped before it is moved. Its new media time is its age times the
    // rate, 10 s at rate 2, which gives 20 s. The stop time was not touched, so no stopAtTime
    // appears.
    EXPECT_EQ(player->takeCalls(), (Calls{"setLoop 0", "setRate 2.000", "stop",
                                          "setMediaTime 20.000", "startAtTime 5000.000"}));
    // The recorded changes were used up by the first switch, so switching on again sends nothing.
    EXPECT_EQ(support_->setPlayerControl(1), ZM_OK);
    EXPECT_TRUE(player->takeCalls().empty());
}

TEST_F(ZmVrmlSupportTest, APortLeftByASoundNodeGoesToTheNext) {
    RecordingPlayer* player = bindPlayer(ZmTime(30.0));
    // One port is made in advance.
    ASSERT_EQ(player->portsMade(), 1u);
    RecordingNotifier first;
    RecordingNotifier second;
    EXPECT_EQ(support_->addSoundNode(nullptr), ZM_FAIL);
    // Removing a node that was never added is no error.
    EXPECT_EQ(support_->removeSoundNode(&second), ZM_OK);

    EXPECT_EQ(support_->addSoundNode(&first), ZM_OK);
    EXPECT_EQ(first.last(), player->port(0));
    // A port is handed over silent; without the zero gain, sound could be heard before the Sound
    // node has set its own volume.
    EXPECT_EQ(player->port(0)->getGain(), 0.0f);
    EXPECT_EQ(support_->removeSoundNode(&first), ZM_OK);
    EXPECT_EQ(support_->addSoundNode(&second), ZM_OK);
    EXPECT_EQ(second.last(), player->port(0));
    // Still one port: the second node was given the one that the first left behind, and the player
    // was not asked for another.
    EXPECT_EQ(player->portsMade(), 1u);
}

TEST_F(ZmVrmlSupportTest, PortsOfAnOldPlayerAreNeverHandedOutAgain) {
    bindPlayer(ZmTime(30.0));
    RecordingNotifier sound;
    RecordingNotifier waiting;
    support_->addSoundNode(&sound);
    ASSERT_NE(sound.last(), nullptr);

    EXPECT_EQ(support_->destroyPlayer(), ZM_OK);
    // The node is told to let go of its port, but it stays registered and is served again by the
    // next player.
    EXPECT_EQ(sound.last(), nullptr);
    // A Sound node arriving between players waits for the next one.
    support_->addSoundNode(&waiting);
    EXPECT_TRUE(waiting.ports.empty());

    auto* next = new RecordingPlayer(manager_, ZmTime(30.0));
    manager_->addPlayer(next);
    support_->setPlayer(next);
    ASSERT_EQ(support_->finishInitializingPlayer(), ZM_OK);
    // Two nodes are waiting and two ports are made, so none is left over. Which node gets which
    // port is left open; the checks below only demand that both belong to the new player and that
    // they differ.
    EXPECT_EQ(next->portsMade(), 2u);
    EXPECT_TRUE(sound.last() == next->port(0) || sound.last() == next->port(1));
    EXPECT_TRUE(waiting.last() == next->port(0) || waiting.last() == next->port(1));
    EXPECT_NE(sound.last(), waiting.last());
}

TEST_F(ZmVrmlSupportTest, APlayerTheManagerDoesNotKnowIsLeftAlone) {
    // Lives on the stack and is never added to the manager. The support does bind it, but sends it
    // no calls, not even when fields are applied.
    RecordingPlayer stranger(manager_, ZmTime(30.0));
    support_->setPlayer(&stranger);
    EXPECT_EQ(support_->finishInitializingPlayer(), ZM_NOT_ALL_CONNECTED);
    EXPECT_EQ(support_->getVideoRenderer(), nullptr);
    applyFields(now(), ZmTime::maxTime(), 0);
    EXPECT_TRUE(stranger.takeCalls().empty());
    support_->setPlayer(nullptr);
    EXPECT_EQ(support_->getPlayer(), &stranger);
    // Not the manager's: it must not try to destroy it.
    delete support_;
    // The fixture's destructor deletes support_ too, so it is given a new one. The old one had to
    // go while stranger still existed.
    support_ = new ZmVrmlSupport(manager_);
}

TEST_F(ZmVrmlSupportTest, ASupportOutlivingItsManagerTouchesItNoMore) {
    bindPlayer(ZmTime(30.0));
    applyFields(now(), ZmTime::maxTime(), 0);
    RecordingNotifier sound;
    support_->addSoundNode(&sound);
    ASSERT_NE(sound.last(), nullptr);

    manager_->closeManager();
    // Keeps the fixture's destructor from closing the manager a second time; the support itself is
    // deleted there, after its manager has gone.
    manager_ = nullptr;
    EXPECT_EQ(sound.last(), nullptr);
    EXPECT_EQ(support_->getPlayer(), nullptr);
    EXPECT_EQ(support_->getVideoRenderer(), nullptr);
    EXPECT_EQ(support_->finishInitializingPlayer(), ZM_FAIL);
    RecordingNotifier late;
    // The node is still accepted, but with no player there is no port to give it, so it is not
    // notified at all.
    EXPECT_EQ(support_->addSoundNode(&late), ZM_OK);
    EXPECT_TRUE(late.ports.empty());
    // Without a player these calls have nothing to act on and simply have to return.
    support_->setStartTime(ZmTime(1.0));
    support_->stop();
    EXPECT_EQ(support_->destroyPlayer(), ZM_OK);
}

}  // namespace
