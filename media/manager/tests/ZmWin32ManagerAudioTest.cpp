/*
 * Checks how the Win32 manager brings up audio, with a fake mixer and fake sound devices in place
 * of real ones. A test registers a probe, makes a manager and calls initSubSystem, which probes
 * the devices if that has not been done, sets the channel limits and starts the mixer with the
 * settings stored so far. The probe's result lives in the static exclusivityProperties, shared by
 * all managers of the process, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ZmDiagnostics.h"
#include "ZmWin32Manager.h"
#include "ZmWin32Window.h"
#include "support/FakeChannelPort.h"
#include "support/FakeMixer.h"
#include "support/FakeSoundDeviceProbe.h"

namespace {

// A manager whose mixer is a FakeMixer writing to journal.
class MixerManager : public ZmWin32Manager {
public:
    // The journal may be null. When given, it must outlive the manager, because the mixer still
    // writes to it while closeManager runs.
    explicit MixerManager(std::vector<std::string>* journal = nullptr)
        : ZmWin32Manager(nullptr), journal_(journal) {}

    using ZmManager::channelInfo;
    // The downcast holds because makeMixer below creates nothing but FakeMixers.
    FakeMixer* fakeMixer() { return static_cast<FakeMixer*>(mixer_); }
    // Copied into the mixer when it is made. Changing it later does not reach an existing mixer,
    // so the retry test sets the mixer's own initAnswer.
    ZmResult initAnswer = ZM_OK;

protected:
    ZmMixer* makeMixer() override {
        auto* mixer = new FakeMixer(journal_);
        mixer->initAnswer = initAnswer;
        return mixer;
    }

private:
    std::vector<std::string>* journal_;
};

// Every test starts with the devices unprobed and leaves them so.
class ZmWin32ManagerAudioTest : public ::testing::Test {
protected:
    ZmWin32ManagerAudioTest() { ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed; }
    ~ZmWin32ManagerAudioTest() override {
        // The registered probe is a local of the test body, so the pointer must not stay behind
        // for the next test.
        ZmWin32Manager::setSoundDeviceProbe(nullptr);
        ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
    }
};

TEST_F(ZmWin32ManagerAudioTest, SettingsGivenEarlyReachTheMixerAtStart) {
    FakeSoundDeviceProbe devices(true, true, true);
    ZmWin32Manager::setSoundDeviceProbe(&devices);
    auto* manager = new MixerManager();
    const float v[3] = {0, 0, 0};
    EXPECT_EQ(manager->setListenerLocation(v, v, v), ZM_OK);
    EXPECT_EQ(manager->setAudibleMode(MUTE_NEVER), ZM_AUDIO_NOT_INITIALISED);
    EXPECT_EQ(manager->setSpatializeSounds(1), ZM_AUDIO_NOT_INITIALISED);
    EXPECT_EQ(manager->setSpeakerConfig({1, 45}), ZM_AUDIO_NOT_INITIALISED);
    ZmDiagnostics report;
    EXPECT_EQ(manager->getDiagnostics(report), ZM_AUDIO_NOT_INITIALISED);
    // Any distinct address serves as a handle here; the test only compares it with what the mixer
    // received.
    int windowHandle = 0;
    ZmWin32Window window(&windowHandle);
    ASSERT_EQ(manager->setWindow(&window), ZM_OK);

    // The start hands the stored settings over: the checks below read what the mixer was given,
    // not what the manager remembers.
    ASSERT_EQ(manager->initSubSystem(0x110), ZM_OK);
    FakeMixer* mixer = manager->fakeMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->window, &windowHandle);
    EXPECT_EQ(mixer->mode, MUTE_NEVER);
    EXPECT_EQ(mixer->spatialize, 1);
    EXPECT_EQ(mixer->speakers.type, 1);
    EXPECT_EQ(mixer->speakers.angle, 45);
    EXPECT_EQ(manager->setListenerLocation(v, v, v), ZM_OK);
    // The count is 1, not 2: the location given before the start was accepted but not replayed to
    // the mixer.
    EXPECT_EQ(mixer->listenerUpdates, 1);
    EXPECT_EQ(manager->getDiagnostics(report), ZM_OK);
    EXPECT_EQ(report.midiCapable, 1);
    EXPECT_EQ(manager->initSubSystem(0x110), ZM_OK);
    EXPECT_EQ(manager->getMixer(), mixer);
    manager->closeManager();
}

TEST_F(ZmWin32ManagerAudioTest, AFailedMixerStartIsRetriedWithTheSameMixer) {
    FakeSoundDeviceProbe devices(true, true, true);
    ZmWin32Manager::setSoundDeviceProbe(&devices);
    auto* manager = new MixerManager();
    manager->initAnswer = ZM_COM_INIT_FAILED;
    // The mixer's own error code comes back. The mixer is kept for a retry, and the time base
    // stays up although audio failed.
    EXPECT_EQ(manager->initSubSystem(ZmManager::kAudio), ZM_COM_INIT_FAILED);
    FakeMixer* mixer = manager->fakeMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_NE(manager->getMasterTimeBase(), nullptr);
    const float v[3] = {0, 0, 0};
    EXPECT_EQ(manager->setListenerLocation(v, v, v), ZM_OK);
    // A mixer that has not started gets no listener updates, even though the call answered ZM_OK.
    EXPECT_EQ(mixer->listenerUpdates, 0);

    mixer->initAnswer = ZM_OK;
    EXPECT_EQ(manager->initSubSystem(ZmManager::kAudio), ZM_OK);
    EXPECT_EQ(manager->getMixer(), mixer);
    manager->closeManager();
}

TEST_F(ZmWin32ManagerAudioTest, TheChannelMaximumAppliesAtOnceWhileAudioIsUp) {
    FakeSoundDeviceProbe devices(true, true, true);
    ZmWin32Manager::setSoundDeviceProbe(&devices);
    auto* manager = new MixerManager();
    EXPECT_EQ(manager->setMaxAudioChannels(6), ZM_OK);
    ASSERT_EQ(manager->initSubSystem(ZmManager::kAudio), ZM_OK);
    // The maximum stored before the start becomes the limit of the RAW type.
    EXPECT_EQ(manager->channelInfo(RAW).limit, 6);
    // Each row goes from the given value to the stored one and the resulting RAW limit. For
    // example, -1 is stored as -1 but gives a limit of 64, while -5 is stored as 1 and gives 1.
    const struct {
        int16_t given;
        int16_t stored;
        int16_t limit;
    } cases[] = {{3, 3, 3}, {0, 1, 1}, {-1, -1, 64}, {-5, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(manager->setMaxAudioChannels(c.given), ZM_OK);
        EXPECT_EQ(manager->getMaxAudioChannels(), c.stored) << c.given;
        EXPECT_EQ(manager->channelInfo(RAW).limit, c.limit) << c.given;
    }
    manager->closeManager();
}

// The three device flags set up the probe; the fields after them are the expected results.
// midiAttempts counts over both rounds of a case.
struct DeviceCase {
    const char* name;
    bool pcm, midiWithPcm, midiAlone;
    uint32_t properties;
    int16_t rawLimit, midiLimit;
    bool rawExcluded, midiExcluded;
    int16_t maximum;
    char midiCapable;
    int midiAttempts;
};

TEST_F(ZmWin32ManagerAudioTest, TheDevicesAreProbedOnceAndEveryManagerGetsTheSameLimits) {
    // MIDI is tried beside PCM first and, if that fails, once more alone. In the second row the
    // first try fails and the second succeeds: two attempts, a MIDI limit of 1, and each type
    // excluded by the other. In the third row both tries fail, so the limit is 0 after the same
    // two attempts.
    const DeviceCase cases[] = {
        {"both at once", true, true, true, 0x111, 64, 1, false, false, -1, 1, 1},
        {"MIDI only while PCM is closed", true, false, true, 0x11, 64, 1, true, true, -1, 1, 2},
        {"no MIDI", true, false, false, 0x1, 64, 0, false, true, -1, 0, 2},
        {"no PCM", false, true, true, 0x110, 0, 1, false, false, 0, 1, 1},
    };
    for (const DeviceCase& c : cases) {
        // Without this a case would reuse the bits saved by the case before it and never ask its
        // own probe.
        ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
        FakeSoundDeviceProbe devices(c.pcm, c.midiWithPcm, c.midiAlone);
        ZmWin32Manager::setSoundDeviceProbe(&devices);
        // Round 0 probes; round 1 makes a new manager that must reach the same limits from the
        // saved bits alone.
        for (int round = 0; round < 2; ++round) {
            auto* manager = new MixerManager();
            ASSERT_EQ(manager->initSubSystem(ZmManager::kAudio), ZM_OK) << c.name;
            EXPECT_EQ(ZmWin32Manager::exclusivityProperties, c.properties) << c.name;
            ZmChannelInfo& raw = manager->channelInfo(RAW);
            ZmChannelInfo& midi = manager->channelInfo(MIDI);
            EXPECT_EQ(raw.limit, c.rawLimit) << c.name << " round " << round;
            EXPECT_EQ(midi.limit, c.midiLimit) << c.name << " round " << round;
            EXPECT_EQ(raw.excludedBy[MIDI] != 0, c.rawExcluded) << c.name << " round " << round;
            // Without MIDI its exclusion cannot matter; only a probed device says so.
            if (c.midiLimit > 0) {
                EXPECT_EQ(midi.excludedBy[RAW] != 0, c.midiExcluded) << c.name << " round " << round;
            }
            EXPECT_EQ(manager->getMaxAudioChannels(), c.maximum) << c.name;
            EXPECT_FALSE(raw.started) << c.name;
            ZmDiagnostics report;
            ASSERT_EQ(manager->getDiagnostics(report), ZM_OK);
            EXPECT_EQ(report.midiCapable, c.midiCapable) << c.name << " round " << round;
            FakeChannelPort music(MIDI);
            // A limit of 0 means the type does not exist, so the request is refused as unavailable
            // instead of waiting for a channel.
            EXPECT_EQ(manager->requestPortChannel(&music, ZmTime::zero()),
                      c.midiLimit ? ZM_OK : ZM_CHANNEL_TYPE_UNAVAILABLE)
                << c.name;
            // Also called after a refused request, as in the "no MIDI" case. The port is a local
            // and must be given back before it goes away.
            manager->releasePortChannel(&music);
            manager->closeManager();
        }
        // The second manager took the saved bits.
        EXPECT_EQ(devices.midiAttempts.load(), c.midiAttempts) << c.name;
    }
}

TEST_F(ZmWin32ManagerAudioTest, TwoManagersStartingAudioAtOnceProbeOnce) {
    FakeSoundDeviceProbe devices(true, true, true);
    ZmWin32Manager::setSoundDeviceProbe(&devices);
    auto* first = new MixerManager();
    auto* second = new MixerManager();
    // Each thread writes its own slot, and the join comes before either is read, so the array
    // needs no lock.
    ZmResult results[2] = {0, 0};
    std::thread other([&] { results[1] = second->initSubSystem(ZmManager::kAudio); });
    results[0] = first->initSubSystem(ZmManager::kAudio);
    other.join();
    EXPECT_EQ(results[0], ZM_OK);
    EXPECT_EQ(results[1], ZM_OK);
    // Whichever manager comes second must use the first one's result: a second probe would raise
    // this to 2.
    EXPECT_EQ(devices.midiAttempts.load(), 1);
    EXPECT_EQ(first->channelInfo(MIDI).limit, 1);
    EXPECT_EQ(second->channelInfo(MIDI).limit, 1);
    first->closeManager();
    second->closeManager();
}

TEST_F(ZmWin32ManagerAudioTest, WithoutAMixerOrMidiAudioComesUpWithNeitherType) {
    // A plain manager with no probe registered: audio still starts with ZM_OK, but the mixer is
    // null and the PCM request finds its type unavailable.
    ZmManager* manager = new ZmWin32Manager(nullptr);
    ASSERT_EQ(manager->initSubSystem(ZmManager::kAudio), ZM_OK);
    EXPECT_EQ(manager->getMixer(), nullptr);
    EXPECT_EQ(ZmWin32Manager::exclusivityProperties, 0u);
    EXPECT_EQ(manager->getMaxAudioChannels(), 0);
    FakeChannelPort pcm(RAW);
    EXPECT_EQ(manager->requestPortChannel(&pcm, ZmTime::zero()), ZM_CHANNEL_TYPE_UNAVAILABLE);
    manager->closeManager();
}

TEST_F(ZmWin32ManagerAudioTest, ClosingClosesTheMixerBeforeDeletingIt) {
    FakeSoundDeviceProbe devices(true, true, true);
    ZmWin32Manager::setSoundDeviceProbe(&devices);
    std::vector<std::string> journal;
    auto* manager = new MixerManager(&journal);
    ASSERT_EQ(manager->initSubSystem(ZmManager::kAudio), ZM_OK);
    manager->closeManager();
    // The vector belongs to the test, so it can be read after the mixer is gone. The order
    // matters: a mixer must be closed before its destructor runs.
    EXPECT_EQ(journal, (std::vector<std::string>{"close mixer", "delete mixer"}));
}

}  // namespace
