/*
 * Drives the manager that createManager returns through its public calls: timers, the window,
 * stored settings, limits and latency, mostly before any mixer exists. The fixture passes it a
 * manual clock standing at 5000 s, so the times read back are exact. initSubSystem has to run
 * before the master time base can be used, and closeManager ends each manager.
 */
#include <gtest/gtest.h>

#include "ZmManager.h"
#include "ZmManualTimeSource.h"
#include "ZmTimeBase.h"
#include "ZmWin32Manager.h"
#include "ZmWin32Window.h"
#include "ZptThreadManager.h"
#include "ZptVersion.h"
#include "support/FireRecorder.h"

namespace {

// Managers are closed, never deleted: a fixture keeps one and closes it at the end.
class ZmManagerTest : public ::testing::Test {
protected:
    ZmManagerTest()
        : manager_(ZmManager::createManager(ZptThreadManager::getThreadManager(), &source_)) {}
    // A test that closes the manager itself must then set manager_ to null, or it would be closed
    // a second time here.
    ~ZmManagerTest() override {
        if (manager_) {
            manager_->closeManager();
        }
    }

    // Declared before manager_, because the constructor passes its address to createManager and
    // members are initialised in declaration order. It also outlives the close in the destructor's
    // body.
    ZmManualTimeSource source_{5000.0};
    ZmManager* manager_;
};

TEST_F(ZmManagerTest, TimersGiveTheMasterTimeBaseOnTheGivenClock) {
    ASSERT_NE(manager_, nullptr);
    EXPECT_EQ(manager_->getThreadManager(), ZptThreadManager::getThreadManager());
    EXPECT_EQ(manager_->getMasterTimeBase(), nullptr);
    ASSERT_EQ(manager_->initSubSystem(ZmManager::kTimers), ZM_OK);
    ZmTimeBase* timeBase = manager_->getMasterTimeBase();
    ASSERT_NE(timeBase, nullptr);
    EXPECT_TRUE(timeBase->getRefTime() == ZmTime(5000, 0));
    // Starting the timers again succeeds but must not replace the time base, since callers may
    // still hold the earlier pointer.
    EXPECT_EQ(manager_->initSubSystem(ZmManager::kTimers), ZM_OK);
    EXPECT_EQ(manager_->getMasterTimeBase(), timeBase);
}

TEST_F(ZmManagerTest, ClosingEndsARunningTimerThreadAndItsTimers) {
    manager_->initSubSystem(ZmManager::kTimers);
    FireRecorder recorder;
    uint32_t id = 0;
    ZmTimeBase* timeBase = manager_->getMasterTimeBase();
    // The clock stays at 5000 s, so the zero delay is due at once while the delay of 100 s remains
    // pending until the close.
    timeBase->setTimer(&FireRecorder::callback, ZmTime(0.0), &id, &recorder);
    timeBase->setTimer(&FireRecorder::callback, ZmTime(100.0), &id, &recorder);
    ASSERT_TRUE(recorder.waitFor(1));
    manager_->closeManager();
    manager_ = nullptr;
    // The recorder is read only after the close: a pending timer that fired during it would make
    // the count 2.
    EXPECT_EQ(recorder.fired().size(), 1u);
}

TEST_F(ZmManagerTest, AudioAndVideoBringUpTheTimersOnce) {
    // kTimers is not in the mask, yet the time base must exist afterwards.
    EXPECT_EQ(manager_->initSubSystem(ZmManager::kAudio | ZmManager::kVideo), ZM_OK);
    ZmTimeBase* timeBase = manager_->getMasterTimeBase();
    ASSERT_NE(timeBase, nullptr);
    EXPECT_EQ(manager_->initSubSystem(0x111), ZM_OK);
    EXPECT_EQ(manager_->getMasterTimeBase(), timeBase);
}

TEST_F(ZmManagerTest, TheFirstWindowStays) {
    ZmWin32Window first(reinterpret_cast<void*>(0x1234)), second(reinterpret_cast<void*>(0x5678));
    // The refused null does not count as the first window, so the next call still succeeds.
    EXPECT_EQ(manager_->setWindow(nullptr), ZM_FAIL);
    EXPECT_EQ(manager_->setWindow(&first), ZM_OK);
    EXPECT_EQ(manager_->setWindow(&second), ZM_FAIL);
    EXPECT_EQ(static_cast<ZmWin32Manager*>(manager_)->getHwnd(), first.getHwnd());
}

TEST_F(ZmManagerTest, SettingsAreStoredBeforeThereIsAMixer) {
    EXPECT_EQ(manager_->getWindowState(), 1);
    EXPECT_EQ(manager_->setWindowState(3), ZM_OK);
    EXPECT_EQ(manager_->getWindowState(), 3);

    // ZM_AUDIO_NOT_INITIALISED does not mean the value was lost: it is stored all the same.
    // ZM_FAIL, for the out-of-range 7 below, leaves the stored mode alone.
    EXPECT_EQ(manager_->setAudibleMode(MUTE_NEVER), ZM_AUDIO_NOT_INITIALISED);
    EXPECT_EQ(manager_->getAudibleMode(), MUTE_NEVER);
    EXPECT_EQ(manager_->setAudibleMode(static_cast<ZmAudibleMode_s>(7)), ZM_FAIL);
    EXPECT_EQ(manager_->getAudibleMode(), MUTE_NEVER);

    EXPECT_EQ(manager_->getSpatializeSounds(), 0);
    EXPECT_EQ(manager_->setSpatializeSounds(1), ZM_AUDIO_NOT_INITIALISED);
    EXPECT_EQ(manager_->getSpatializeSounds(), 1);

    EXPECT_EQ(manager_->getSpeakerConfig().type, ZmSpeakerConfiguration::STEREO);
    EXPECT_EQ(manager_->getSpeakerConfig().angle, 30);
    ZmSpeakerConfiguration mono;
    mono.type = ZmSpeakerConfiguration::MONO;
    mono.angle = 10;
    EXPECT_EQ(manager_->setSpeakerConfig(mono), ZM_AUDIO_NOT_INITIALISED);
    EXPECT_EQ(manager_->getSpeakerConfig().type, ZmSpeakerConfiguration::MONO);
    EXPECT_EQ(manager_->getSpeakerConfig().angle, 10);

    const float position[3] = {0, 0, 0}, up[3] = {0, 1, 0}, direction[3] = {0, 0, -1};
    // Unlike the settings above, the listener location answers ZM_OK without a mixer.
    EXPECT_EQ(manager_->setListenerLocation(position, up, direction), ZM_OK);
    EXPECT_EQ(manager_->getMixer(), nullptr);
    EXPECT_FALSE(manager_->isSuspended());
}

TEST_F(ZmManagerTest, MaxAudioChannelsAreNormalised) {
    EXPECT_EQ(manager_->getMaxAudioChannels(), -1);
    // Pairs of given and stored value: -1 is kept as it is, while 0 and -5 become 1 and positive
    // values pass unchanged.
    const int16_t cases[][2] = {{0, 1}, {-1, -1}, {-5, 1}, {6, 6}, {1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(manager_->setMaxAudioChannels(c[0]), ZM_OK);
        EXPECT_EQ(manager_->getMaxAudioChannels(), c[1]) << c[0];
    }
}

TEST_F(ZmManagerTest, StartUpLatencyIsStoredNormalised) {
    EXPECT_TRUE(manager_->getStartUpLatency() == ZmTime(0, 100000));
    EXPECT_EQ(manager_->getStartUpLatency().usec(), 100000);
    // The 2500000 microseconds carry over into 2 whole seconds and 500000 left.
    EXPECT_EQ(manager_->setStartUpLatency(ZmTime(0, 2500000)), ZM_OK);
    EXPECT_EQ(manager_->getStartUpLatency().sec(), 2);
    EXPECT_EQ(manager_->getStartUpLatency().usec(), 500000);
}

TEST(ZmManager, AnOlderToolkitGivesNoManager) {
    ZptSetVersionForTesting(1, 15);
    EXPECT_EQ(ZmManager::createManager(ZptThreadManager::getThreadManager()), nullptr);
    // Without the reset the next createManager would still see the older version and give null.
    ZptResetVersionForTesting();
    // A null thread manager is replaced by the one getThreadManager returns.
    ZmManager* manager = ZmManager::createManager(nullptr);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getThreadManager(), ZptThreadManager::getThreadManager());
    manager->closeManager();
}

TEST(ZmManager, TheProcessWideLocksExistOnceTheLibraryIsLoaded) {
    EXPECT_NE(ZmWin32Manager::exPropsLock, nullptr);
    EXPECT_NE(ZmWin32Manager::midiAccessMutex, nullptr);
}

}  // namespace
