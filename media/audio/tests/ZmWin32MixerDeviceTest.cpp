// The device side of the DirectSound mixer: opening with and without 3D sound, the
// settings, the failures of the opening, the primary format, closing, and the listener
// heard through a "wav:FILE" output on a manual clock.
#include <alsa/asoundlib.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ZcApartment.h"
#include "ZdsMachine.h"
#include "ZdsSoundTest.h"
#include "ZdsWaveReadback.h"
#include "ZmManualTimeSource.h"
#include "ZmWin32Manager.h"
#include "ZmWin32Window.h"
#include "support/FakeChannelPort.h"
#include "support/TestMixer.h"

namespace {

// Each test makes its own mixer and closes it. A test's locals are destroyed before TearDown runs,
// so the live-object count there shows what the mixers and the test itself failed to release.
class ZmWin32MixerDeviceTest : public ZdsSoundTest {
protected:
    void TearDown() override {
        // The failed-opening test ends with COM still refusing. The setting is static, so without
        // this line it would carry over into the next test.
        ZcApartment::failInitialize(S_OK);
        EXPECT_EQ(ZdsMachine::liveObjects(), 0) << "every device object is released";
        ZdsSoundTest::TearDown();
    }

    // A mixer through initMixer, not yet opened.
    std::unique_ptr<TestMixer> makeMixer(unsigned long dxVersion = 0x501, ZmTimeSource* source = nullptr) {
        auto mixer = std::make_unique<TestMixer>(source, dxVersion);
        // EXPECT rather than ASSERT: a gtest ASSERT returns without a value, which a function that
        // returns a mixer cannot do.
        EXPECT_EQ(mixer->initMixer(&window), ZM_OK);
        return mixer;
    }

    // Asks the device itself, not the mixer's stored setting, so a test can tell a stored
    // configuration from an applied one.
    static DWORD speakers(TestMixer& mixer) {
        DWORD config = 0;
        EXPECT_EQ(mixer.sound()->GetSpeakerConfig(&config), DS_OK);
        return config;
    }

    // Just its address is used, passed to the mixer and to the manager's window object as the host
    // window.
    int window = 0;
};

TEST_F(ZmWin32MixerDeviceTest, OpensWithTheListenerFromDirectX3AndWithoutItBelow) {
    const float v[3] = {0, 0, 0};
    // 0x300 is the boundary itself and must count as 3D; 0x200 is the case below it.
    for (unsigned long dx : {0x501ul, 0x300ul, 0x200ul}) {
        auto mixer = makeMixer(dx);
        EXPECT_EQ(mixer->getState(), ZmWin32Mixer::UNINITIALIZED);
        EXPECT_EQ(mixer->setListenerLocation(v, v, v), ZM_FAIL) << "not open yet";
        ASSERT_EQ(mixer->initDirectSound(), ZM_OK) << dx;
        EXPECT_EQ(mixer->getState(), ZmWin32Mixer::READY);
        const bool with3D = dx >= 0x300;
        EXPECT_EQ(mixer->isDirectSound3D(), with3D) << dx;
        EXPECT_EQ(mixer->listener() != nullptr, with3D) << dx;
        // DirectSound requires the structure's size to be filled in before GetCaps is called.
        DSBCAPS caps{sizeof caps, 0, 0, 0, 0};
        ASSERT_EQ(mixer->primary()->GetCaps(&caps), DS_OK);
        // DirectSound hands out a listener just from a primary buffer created with DSBCAPS_CTRL3D,
        // so the flag and the listener must agree.
        EXPECT_EQ((caps.dwFlags & DSBCAPS_CTRL3D) != 0, with3D) << dx;
        EXPECT_EQ(mixer->setListenerLocation(v, v, v), with3D ? ZM_OK : ZM_FAIL) << dx;

        // The same pointer and the same object count together show that the second call neither
        // replaced the device nor created something beside it.
        IDirectSound* first = mixer->sound();
        int live = ZdsMachine::liveObjects();
        EXPECT_EQ(mixer->initDirectSound(), ZM_OK) << "a second opening changes nothing";
        EXPECT_EQ(mixer->sound(), first);
        EXPECT_EQ(ZdsMachine::liveObjects(), live);

        EXPECT_EQ(mixer->closeMixer(), ZM_OK);
        EXPECT_EQ(mixer->getState(), ZmWin32Mixer::CLOSED);
        EXPECT_EQ(ZdsMachine::liveObjects(), 0) << dx;
    }
    EXPECT_EQ(makeMixer()->initMixer(), ZM_FAIL) << "the argument-free form";
}

TEST_F(ZmWin32MixerDeviceTest, ARefusedListenerSwitches3DSoundOff) {
    ZdsMachine::setListenerRefused(true);
    auto mixer = makeMixer();
    // A missing listener is not a failed opening: the mixer still reports ZM_OK and goes on
    // without 3D, whereas a missing primary buffer makes the opening fail.
    ASSERT_EQ(mixer->initDirectSound(), ZM_OK);
    EXPECT_EQ(mixer->isDirectSound3D(), 0);
    const float v[3] = {0, 0, 0};
    EXPECT_EQ(mixer->setListenerLocation(v, v, v), ZM_FAIL);
    mixer->closeMixer();
}

TEST_F(ZmWin32MixerDeviceTest, ModesChangeOnlyBeforeOpeningAndSpeakersReachAnOpenDevice) {
    auto mixer = makeMixer();
    EXPECT_EQ(mixer->setAudibleMode(MUTE_NOT_ACTIVE), ZM_OK);
    EXPECT_EQ(mixer->setSpatializeSounds(0), ZM_OK);
    // Stored before opening, and not applied by it.
    EXPECT_EQ(mixer->setSpeakerConfig({ZmSpeakerConfiguration::HEADPHONES, 10}), ZM_OK);
    ASSERT_EQ(mixer->initDirectSound(), ZM_OK);
    // The device still reports stereo while the mixer remembers headphones. It takes the explicit
    // setDSSpeakerConfig below to push the stored setting to the open device.
    EXPECT_EQ(speakers(*mixer), DSSPEAKER_STEREO);
    EXPECT_EQ(mixer->getSpeakerConfig().type, ZmSpeakerConfiguration::HEADPHONES);
    EXPECT_EQ(mixer->setDSSpeakerConfig(), ZM_OK);
    EXPECT_EQ(speakers(*mixer), DSSPEAKER_HEADPHONE);

    // A refused change must also leave the old value in place, so each refusal is followed by a
    // read of the setting.
    EXPECT_EQ(mixer->setAudibleMode(MUTE_NEVER), ZM_MIXER_WRONG_STATE);
    EXPECT_EQ(mixer->getAudibleMode(), MUTE_NOT_ACTIVE);
    EXPECT_EQ(mixer->setSpatializeSounds(1), ZM_MIXER_WRONG_STATE);
    EXPECT_EQ(mixer->getSpatializeSounds(), 0);
    EXPECT_EQ(mixer->isDirectSound3D(), 1) << "3D is there; this mixer just does not spatialise";
    // A null listener therefore has two causes: no 3D in the device, or spatialising switched off
    // before the opening. isDirectSound3D tells them apart.
    EXPECT_EQ(mixer->listener(), nullptr);

    // The rows depend on their order. An unknown type leaves the device as the row before set it:
    // type 3 still finds MONO, and -1 still finds STEREO.
    const struct {
        int32_t type;
        ZmResult answer;
        DWORD device;
    } cases[] = {
        {ZmSpeakerConfiguration::MONO, ZM_OK, DSSPEAKER_MONO},
        {3, ZM_FAIL, DSSPEAKER_MONO},
        {ZmSpeakerConfiguration::STEREO, ZM_OK, DSSPEAKER_STEREO},
        {-1, ZM_FAIL, DSSPEAKER_STEREO},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mixer->setSpeakerConfig({c.type, 20}), c.answer) << c.type;
        EXPECT_EQ(mixer->getSpeakerConfig().type, c.type) << "stored whatever the type";
        EXPECT_EQ(speakers(*mixer), c.device) << c.type;
    }
    // The type is valid here and the device refuses it, so the failure must come back to the
    // caller while the device stays on the last row's stereo.
    ZdsMachine::forceFailure({"SetSpeakerConfig", 0, 0, 1, DSERR_GENERIC});
    EXPECT_EQ(mixer->setSpeakerConfig({ZmSpeakerConfiguration::HEADPHONES, 20}), ZM_FAIL);
    EXPECT_EQ(speakers(*mixer), DSSPEAKER_STEREO);

    EXPECT_EQ(mixer->closeDirectSound(0), ZM_OK);
    // Closing the device with 0 goes back to the state before the opening, where the modes can be
    // set again. closeMixer ends in CLOSED, where setAudibleMode is refused.
    EXPECT_EQ(mixer->getState(), ZmWin32Mixer::UNINITIALIZED);
    EXPECT_EQ(mixer->setSpeakerConfig({3, 0}), ZM_OK) << "not open: stored only";
    EXPECT_EQ(mixer->setAudibleMode(MUTE_MINIMIZED), ZM_OK) << "closed again, the modes may change";
    mixer->closeMixer();
    EXPECT_EQ(mixer->setAudibleMode(MUTE_NEVER), ZM_MIXER_WRONG_STATE);
}

// One way for an opening to fail. The version selects how the device is created: at 0x501 a
// refused Initialize stops it, at 0x200 a refused DirectSoundCreate does.
struct OpeningFailure {
    const char* what;
    unsigned long dxVersion;
    std::function<void()> arrange;
    ZmResult expected;
};

TEST_F(ZmWin32MixerDeviceTest, AFailedOpeningLeavesTheMixerClosedAndMayBeRetried) {
    const OpeningFailure cases[] = {
        {"COM refused", 0x501, [] { ZcApartment::failInitialize(E_FAIL); }, ZM_COM_INIT_FAILED},
        {"no device, 3D", 0x501, [] { ZdsMachine::setDeviceAbsent(true); }, ZM_SOUND_CREATE_FAILED},
        {"no device", 0x200, [] { ZdsMachine::setDeviceAbsent(true); }, ZM_SOUND_CREATE_FAILED},
        {"no library", 0x200, [] { ZdsMachine::setModuleAbsent(true); }, ZM_SOUND_CREATE_FAILED},
        {"Initialize refused", 0x501, [] { ZdsMachine::forceFailure({"Initialize", 0, 0, 1, DSERR_GENERIC}); },
         ZM_SOUND_CREATE_FAILED},
        {"DirectSoundCreate refused", 0x200,
         [] { ZdsMachine::forceFailure({"DirectSoundCreate", 0, 0, 1, DSERR_GENERIC}); }, ZM_SOUND_CREATE_FAILED},
        {"cooperative level refused", 0x501,
         [] { ZdsMachine::forceFailure({"SetCooperativeLevel", 0, 0, 1, DSERR_GENERIC}); },
         ZM_SOUND_COOPERATIVE_LEVEL_FAILED},
        {"no primary buffer", 0x501,
         [] { ZdsMachine::forceFailure({"CreateSoundBuffer", DSBCAPS_PRIMARYBUFFER, 0, 1, DSERR_GENERIC}); },
         ZM_SOUND_PRIMARY_BUFFER_FAILED},
        {"the primary does not play", 0x200,
         [] { ZdsMachine::forceFailure({"Play", DSBCAPS_PRIMARYBUFFER, 0, 1, DSERR_GENERIC}); },
         ZM_SOUND_PRIMARY_BUFFER_FAILED},
    };
    for (const OpeningFailure& c : cases) {
        auto mixer = makeMixer(c.dxVersion);
        // Arranged after makeMixer, because initMixer needs COM as well: with the refusal already
        // set it would fail there, as the end of this test shows, and the opening would not be
        // reached.
        c.arrange();
        EXPECT_EQ(mixer->initDirectSound(), c.expected) << c.what;
        EXPECT_EQ(mixer->getState(), ZmWin32Mixer::CLOSED) << c.what;
        // The COM refusal is held by ZcApartment and the other failures by ZdsMachine, so both are
        // cleared whichever the row used.
        ZcApartment::failInitialize(S_OK);
        ZdsMachine::reset();
        // The same mixer is opened again without another initMixer, so a failed opening must keep
        // what initMixer set up.
        EXPECT_EQ(mixer->initDirectSound(), ZM_OK) << c.what << ", tried again";
        EXPECT_EQ(mixer->getState(), ZmWin32Mixer::READY) << c.what;
        mixer->closeMixer();
        // Covers both attempts: whatever the failed one had created before it stopped must be gone
        // too.
        EXPECT_EQ(ZdsMachine::liveObjects(), 0) << c.what;
    }
    ZcApartment::failInitialize(E_FAIL);
    TestMixer early;
    EXPECT_EQ(early.initMixer(&window), ZM_COM_INIT_FAILED);
    EXPECT_EQ(early.getState(), ZmWin32Mixer::CLOSED);
}

TEST_F(ZmWin32MixerDeviceTest, ThePrimaryStartsAtTheLowestFormatAndRisesWithThePorts) {
    struct Step {
        float rate;
        ZmSampleFormat_s format;
        DWORD primaryRate;
        WORD primaryBits;
    };
    // The starting rate is the larger of 8000 and the device's minimum: 100 gives 8000, 11025
    // gives 11025. The starting size is 8 bits where the device offers it, otherwise 16.
    const struct {
        const char* what;
        DWORD capsFlags;
        DWORD minRate;
        DWORD startRate;
        WORD startBits;
        // Steps build on each other, and rate and size rise separately without falling. From 22050
        // Hz at 8 bits, a port of 11025 Hz at 16 bits gives 22050 at 16; then 44100.9 Hz at 8 bits
        // gives 44100 at 16, the fraction cut off.
        std::vector<Step> steps;
    } cases[] = {
        {"8-bit device",
         DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT,
         100,
         8000,
         8,
         {{22050, ZM_SAMPLE_8BIT, 22050, 8}, {11025, ZM_SAMPLE_16BIT, 22050, 16}, {44100.9f, ZM_SAMPLE_8BIT, 44100, 16}}},
        {"16-bit device", DSCAPS_PRIMARY16BIT, 100, 8000, 16, {{8000, ZM_SAMPLE_8BIT, 8000, 16}}},
        {"device minimum above 8000", DSCAPS_PRIMARY8BIT, 11025, 11025, 8, {{8000, ZM_SAMPLE_16BIT, 11025, 16}}},
    };
    for (const auto& c : cases) {
        // Set before the opening, which chooses the starting format from these capabilities.
        ZdsMachine::setCaps(c.capsFlags, c.minRate, 100000);
        auto mixer = makeMixer();
        ASSERT_EQ(mixer->initDirectSound(), ZM_OK);
        WAVEFORMATEX format{};
        ASSERT_EQ(mixer->primary()->GetFormat(&format, sizeof format, nullptr), DS_OK);
        EXPECT_EQ(format.nSamplesPerSec, c.startRate) << c.what;
        EXPECT_EQ(format.wBitsPerSample, c.startBits) << c.what;
        EXPECT_EQ(format.nChannels, 2) << c.what;
        for (const Step& s : c.steps) {
            ZmWin32AudioPortData record;
            record.rate = s.rate;
            record.sampleFormat = s.format;
            EXPECT_EQ(mixer->adjustPrimaryBuffer(&record), ZM_OK);
            ASSERT_EQ(mixer->primary()->GetFormat(&format, sizeof format, nullptr), DS_OK);
            EXPECT_EQ(format.nSamplesPerSec, s.primaryRate) << c.what << " after " << s.rate;
            EXPECT_EQ(format.wBitsPerSample, s.primaryBits) << c.what << " after " << s.rate;
            // The byte rate must follow each change of rate or size: 22050 Hz at 16 bits in two
            // channels is 22050 * 16 / 8 * 2 = 88200.
            EXPECT_EQ(format.nAvgBytesPerSec, s.primaryRate * s.primaryBits / 8 * 2) << c.what;
        }
        mixer->closeMixer();
    }
    // Caps that cannot be read leave no format to ask for: the device's own is kept.
    ZdsMachine::reset();
    ZdsMachine::forceFailure({"GetCaps", 0, 0, 1, DSERR_GENERIC});
    auto mixer = makeMixer();
    ASSERT_EQ(mixer->initDirectSound(), ZM_OK);
    EXPECT_EQ(mixer->primaryFormat().nSamplesPerSec, 22050u);
    EXPECT_EQ(mixer->primaryFormat().wBitsPerSample, 8);
    mixer->closeMixer();
}

TEST_F(ZmWin32MixerDeviceTest, ClosingReleasesThePortsBuffersAndAFullCloseTheirRecords) {
    auto mixer = makeMixer();
    ASSERT_EQ(mixer->initDirectSound(), ZM_OK);
    // Handed over to the mixer by placePort; the test does not delete it.
    auto* record = new ZmWin32AudioPortData();
    record->rate = 22050;
    // These three start as the opposite of what closing must leave, so each expectation below
    // proves a change and not a value that was there already.
    record->withoutChannel = 0;
    record->playing = 1;
    record->rewindPending = 0;
    record->buffer = makeBuffer(mixer->sound(), DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 22050, std::vector<int16_t>(100));
    // QueryInterface adds a reference of its own, so closing has to release the 3D interface as
    // well as the buffer before the live count can reach zero.
    ASSERT_EQ(record->buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&record->buffer3D)),
              S_OK);
    mixer->placePort(7, record);

    EXPECT_EQ(mixer->closeDirectSound(0), ZM_OK);
    ASSERT_EQ(mixer->port(7), record) << "the record survives without buffers";
    EXPECT_EQ(record->buffer, nullptr);
    EXPECT_EQ(record->buffer3D, nullptr);
    EXPECT_EQ(record->withoutChannel, 1);
    EXPECT_EQ(record->playing, 0);
    EXPECT_EQ(record->rewindPending, 1);
    EXPECT_EQ(ZdsMachine::liveObjects(), 0);

    // Reopened so that the full close starts from an open device; with 1 it drops the port's
    // record, which the close with 0 had kept.
    ASSERT_EQ(mixer->initDirectSound(), ZM_OK);
    EXPECT_EQ(mixer->closeDirectSound(1), ZM_OK);
    EXPECT_EQ(mixer->getState(), ZmWin32Mixer::CLOSED);
    EXPECT_EQ(mixer->port(7), nullptr);
    EXPECT_EQ(mixer->releaseChannel(7, 1), ZM_MIXER_WRONG_STATE);
    // Closing a port whose record is already gone succeeds, even though releasing its channel is
    // refused, so a port may be closed after its mixer.
    EXPECT_EQ(mixer->closePort(7), ZM_OK);
}

TEST_F(ZmWin32MixerDeviceTest, TheListenerFollowsTheViewerAndTheDeviceTheWorldClock) {
    // Starts far from zero, so that the frame count below has to come from the time that passed
    // and not from the clock's reading.
    ZmManualTimeSource world(5000.0);
    auto mixer = makeMixer(0x501, &world);
    ASSERT_EQ(mixer->initDirectSound(), ZM_OK);
    IDirectSoundBuffer* tone =
        makeBuffer(mixer->sound(), DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 44100, sine(1000, 16000, 44100, 1.0));
    IDirectSound3DBuffer* source = nullptr;
    ASSERT_EQ(tone->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&source)), S_OK);
    // A source at the scene's +x; DirectSound's z is the scene's -z.
    ASSERT_EQ(source->SetPosition(3, 0, -0.0f, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(tone->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    // The angle is past 45 degrees on purpose. If up's z kept its sign while front's was turned,
    // the listener's right would have x = c*c - s*s = 0.25 - 0.75 = -0.5, and the sides would
    // swap. The level view could not show this, its up having z = 0.
    const float s = std::sin(M_PI / 3), c = std::cos(M_PI / 3);
    // Up and direction are perpendicular in each row, and their x is 0, so pitching the head
    // leaves +x on the listener's right.
    const struct {
        const char* what;
        float up[3];
        float direction[3];
    } views[] = {
        {"level", {0, 1, 0}, {0, 0, -1}},
        {"pitched 60 degrees up", {0, c, s}, {0, s, -c}},
        {"pitched 60 degrees down", {0, c, -s}, {0, -s, -c}},
    };
    const float at[3] = {0, 0, 0};
    for (const auto& v : views) {
        // Set before the clock moves, so that the next 0.1 s, 4410 frames at 44100 Hz, is mixed
        // with this view.
        ASSERT_EQ(mixer->setListenerLocation(at, v.up, v.direction), ZM_OK) << v.what;
        world.advance(0.1);
    }
    D3DVECTOR front{}, top{};
    ASSERT_EQ(mixer->listener()->GetOrientation(&front, &top), DS_OK);
    // These are the values of the last view: its up z of -s and direction z of -c arrive at the
    // device as s and c.
    EXPECT_FLOAT_EQ(top.z, s) << "the up vector's z is turned round too";
    EXPECT_FLOAT_EQ(front.z, c);

    IZdsDevice* device = nullptr;
    ASSERT_EQ(mixer->sound()->QueryInterface(IID_IZdsDevice, reinterpret_cast<void**>(&device)), S_OK);
    uint64_t frames = 0;
    ASSERT_EQ(device->GetMixedFrames(&frames), DS_OK);
    EXPECT_EQ(frames, 3 * 4410u) << "exactly the world time that passed";
    // The three interfaces the test obtained are its own to release; closing the mixer does not
    // give them back, and TearDown would count them.
    device->Release();
    source->Release();
    tone->Release();
    mixer->closeMixer();

    ZdsWaveReadback out = ZdsWaveReadback::read(wavePath());
    ASSERT_EQ(out.frames(), 3 * 4410u);
    // Each view has its own stretch of the file: frames 0 to 4409, 4410 to 8819 and 8820 to 13229.
    // A wrong view is thus not hidden by a right one.
    for (size_t i = 0; i < std::size(views); ++i) {
        int left = out.peak(0, i * 4410, (i + 1) * 4410);
        int right = out.peak(1, i * 4410, (i + 1) * 4410);
        EXPECT_GT(right, 4 * left) << views[i].what << ": +x is heard on the right";
    }
}

TEST_F(ZmWin32MixerDeviceTest, TheManagersMixerOpensOnTheChosenOutputAndGrantsPcmChannels) {
    ZmManualTimeSource world;
    // The property is static and outlives the manager. Resetting it here makes this manager probe
    // afresh, and resetting it at the end keeps the result from later tests.
    ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
    ZmManager* manager = ZmManager::createManager(nullptr, &world);
    ZmWin32Window hostWindow(&window);
    ASSERT_EQ(manager->setWindow(&hostWindow), ZM_OK);
    ASSERT_EQ(manager->initSubSystem(ZmManager::kAudio), ZM_OK);
    auto* mixer = dynamic_cast<ZmWin32Mixer*>(manager->getMixer());
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(ZmWin32Manager::exclusivityProperties & 0x1, 0x1u) << "the probe opened the device";
    FakeChannelPort port;
    EXPECT_EQ(manager->requestPortChannel(&port, ZmTime::zero()), ZM_OK);
    EXPECT_EQ(port.grants, 1);
    EXPECT_EQ(mixer->getState(), ZmWin32Mixer::READY);
    // The port is a local of this test, so its channel is given back before the manager closes and
    // the port goes out of scope.
    manager->releasePortChannel(&port);
    manager->closeManager();
    ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
}

TEST_F(ZmWin32MixerDeviceTest, WithoutASoundCardAlsaFailsToOpenAndPcmChannelsAreRefused) {
    snd_pcm_t* probe = nullptr;
    // ALSA returns a negative code on failure. With SND_PCM_NONBLOCK a card in use answers at once
    // instead of making the test wait for it.
    if (snd_pcm_open(&probe, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) >= 0) {
        snd_pcm_close(probe);
        GTEST_SKIP() << "this machine has a sound card";
    }
    setOutput("alsa");
    ZmManualTimeSource world;
    ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
    ZmManager* manager = ZmManager::createManager(nullptr, &world);
    ASSERT_NE(manager, nullptr);
    ZmWin32Window hostWindow(&window);
    ASSERT_EQ(manager->setWindow(&hostWindow), ZM_OK);
    // The audio subsystem starts even without a usable card; the failure reaches the caller later,
    // as the answer to the channel request.
    ASSERT_EQ(manager->initSubSystem(ZmManager::kAudio), ZM_OK);
    EXPECT_TRUE(logged("the ALSA device 'default', which cannot be opened"));
    // The engine reports this answer as "Failed to open PCM audio device".
    FakeChannelPort port;
    EXPECT_EQ(manager->requestPortChannel(&port, ZmTime::zero()), ZM_CHANNEL_TYPE_UNAVAILABLE);
    // A refusal must come as the return value alone, without the port also being told it has a
    // channel.
    EXPECT_EQ(port.grants, 0);
    manager->closeManager();
    ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
}

}  // namespace
