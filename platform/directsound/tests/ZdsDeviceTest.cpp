// Opening the device: both ways of making the object, the enumeration, the outputs that
// HALVORN_AUDIO chooses and what happens when one cannot be opened, and object lifetimes.
#include <alsa/asoundlib.h>

#include <string>
#include <utility>
#include <vector>

#include "ZcCom.h"
#include "ZdsMachine.h"
#include "ZdsSoundTest.h"
#include "ZdsTestClock.h"
#include "ZdsWaveReadback.h"
#include "ZsWin32.h"

namespace {

using ZdsDeviceTest = ZdsSoundTest;

// The frames mixed so far, asked of the device through its own IZdsDevice interface.
// QueryInterface adds a reference, so it is released here and the caller's count stays as it was.
uint64_t mixedFrames(IDirectSound* sound) {
    void* out = nullptr;
    EXPECT_EQ(sound->QueryInterface(IID_IZdsDevice, &out), S_OK);
    auto* device = static_cast<IZdsDevice*>(out);
    uint64_t frames = 0;
    EXPECT_EQ(device->GetMixedFrames(&frames), DS_OK);
    device->Release();
    return frames;
}

// The two ways differ in the state they leave: an object from CoCreateInstance refuses calls until
// Initialize, whereas DirectSoundCreate returns one already initialized. That is why Initialize
// succeeds once on the first and fails at once on the second.
TEST_F(ZdsDeviceTest, TheClassAndTheEntryPointMakeTheSameObject) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IDirectSound* made = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound,
                               reinterpret_cast<void**>(&made)),
              S_OK);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    EXPECT_EQ(made->GetCaps(&caps), DSERR_UNINITIALIZED);
    int window = 0;
    EXPECT_EQ(made->SetCooperativeLevel(reinterpret_cast<HWND>(&window), DSSCL_PRIORITY), DSERR_UNINITIALIZED);
    ASSERT_EQ(made->Initialize(nullptr), DS_OK);
    EXPECT_EQ(made->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    EXPECT_EQ(made->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwMinSecondarySampleRate, DSBFREQUENCY_MIN);
    // The caller states the structure's size before each GetCaps. The object is initialized by
    // now, so it is the size of 4 that is refused.
    caps.dwSize = 4;
    EXPECT_EQ(made->GetCaps(&caps), DSERR_INVALIDPARAM);
    made->Release();

    // By name, as the media core loads it.
    HMODULE library = LoadLibraryA("DSOUND.DLL");
    ASSERT_NE(library, nullptr);
    auto create = reinterpret_cast<ZdsDirectSoundCreateEntry>(GetProcAddress(library, "DirectSoundCreate"));
    ASSERT_NE(create, nullptr);
    IDirectSound* created = nullptr;
    ASSERT_EQ(create(nullptr, &created, nullptr), DS_OK);
    void* again = nullptr;
    EXPECT_EQ(created->QueryInterface(IID_IDirectSound, &again), S_OK);
    // The same pointer comes back with one more reference, which has to be released separately
    // before created is.
    EXPECT_EQ(again, created);
    static_cast<IDirectSound*>(again)->Release();
    EXPECT_EQ(created->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    created->Release();
    FreeLibrary(library);
    CoUninitialize();
    EXPECT_EQ(ZdsMachine::liveObjects(), 0);
}

TEST_F(ZdsDeviceTest, NoObjectLivesAfterTheLastRelease) {
    IDirectSound* sound = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
    DSBUFFERDESC primaryDesc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, GUID_NULL};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(sound->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);
    void* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &listener), S_OK);
    IDirectSoundBuffer* voice = makeBuffer(sound, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 22050,
                                           std::vector<int16_t>(1000, 100));
    void* voice3D = nullptr;
    ASSERT_EQ(voice->QueryInterface(IID_IDirectSound3DBuffer, &voice3D), S_OK);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(sound->DuplicateSoundBuffer(voice, &copy), DS_OK);
    ASSERT_EQ(copy->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The device, the primary, the voice and its copy make 4. The listener and 3D buffer
    // interfaces obtained above are not counted as objects of their own.
    EXPECT_EQ(ZdsMachine::liveObjects(), 4);

    // The device goes first; the buffers stay usable objects until their own release.
    sound->Release();
    primary->Release();
    voice->Release();
    // The 3 left match the references still held: the primary through its listener, the voice
    // through its 3D interface, and the copy directly. Releasing those in turn must bring the
    // count to 0, even though the copy was playing when the device was released.
    EXPECT_EQ(ZdsMachine::liveObjects(), 3);
    DWORD status = 0;
    EXPECT_EQ(copy->GetStatus(&status), DS_OK);
    copy->Release();
    static_cast<IDirectSound3DBuffer*>(voice3D)->Release();
    static_cast<IDirectSound3DListener*>(listener)->Release();
    EXPECT_EQ(ZdsMachine::liveObjects(), 0);
}

TEST_F(ZdsDeviceTest, TheEnumerationNamesThePrimaryDriverThenTheOutput) {
    using Seen = std::vector<std::pair<std::string, std::string>>;
    struct Context {
        Seen seen;
        bool stopAfterFirst = false;
        bool nullFirst = false;
    };
    // Has no captures, so it converts to the plain function pointer the enumeration takes; what it
    // gathers travels through the context pointer instead. Returning FALSE ends the enumeration.
    auto callback = [](GUID* device, LPCSTR description, LPCSTR module, LPVOID context) -> BOOL {
        auto* c = static_cast<Context*>(context);
        // Looks at the first call only, before seen grows. The primary driver is announced with a
        // null GUID, and later entries must carry ZDS_OUTPUT_DEVICE.
        if (c->seen.empty()) c->nullFirst = device == nullptr;
        if (!c->seen.empty()) {
            EXPECT_TRUE(device && *device == ZDS_OUTPUT_DEVICE);
        }
        c->seen.emplace_back(description, module);
        return !c->stopAfterFirst;
    };
    const struct {
        const char* audio;
        Seen expected;
    } cases[] = {
        {"null", {{"Primary Sound Driver", ""}, {"Null sound output", "null"}}},
        {"wav:/tmp/x.wav", {{"Primary Sound Driver", ""}, {"WAVE file /tmp/x.wav", "wav"}}},
        {"alsa", {{"Primary Sound Driver", ""}, {"ALSA default device", "alsa"}}},
        {"bogus", {{"Primary Sound Driver", ""}, {"Null sound output", "null"}}},
    };
    // Runs for every output without opening a device, so the ALSA row needs no probe for a card.
    // An unknown name is listed as the null output.
    for (const auto& c : cases) {
        setOutput(c.audio);
        Context context;
        EXPECT_EQ(DirectSoundEnumerateA(callback, &context), DS_OK);
        EXPECT_EQ(context.seen, c.expected) << c.audio;
        EXPECT_TRUE(context.nullFirst);
    }
    Context first;
    first.stopAfterFirst = true;
    EXPECT_EQ(DirectSoundEnumerateA(callback, &first), DS_OK);
    EXPECT_EQ(first.seen.size(), 1u);
    // An absent device is not an error for the enumeration: it returns DS_OK and never calls back.
    // Only a missing callback is refused.
    ZdsMachine::setDeviceAbsent(true);
    Context none;
    EXPECT_EQ(DirectSoundEnumerateA(callback, &none), DS_OK);
    EXPECT_TRUE(none.seen.empty());
    EXPECT_EQ(DirectSoundEnumerateA(nullptr, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(ZdsDeviceTest, AnOutputThatCannotBeOpenedAnswersNoDriverAndIsLogged) {
    struct Case {
        const char* what;
        std::string audio;
        bool absent;
        std::string logText;
    };
    std::vector<Case> cases = {
        {"a file in a missing folder", "wav:" + pathFor("missing/out.wav"), false, pathFor("missing/out.wav")},
        {"no device", "null", true, "there is no sound device"},
    };
    // With a card present (a developer's machine) ALSA opens, and that case is not ours.
    snd_pcm_t* probe = nullptr;
    // The row is added only when this machine really cannot open the default device. A probe that
    // succeeds is closed at once, so it does not hold the device.
    if (snd_pcm_open(&probe, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        cases.push_back({"ALSA without a card", "alsa", false, "the ALSA device 'default', which cannot be opened"});
    else
        snd_pcm_close(probe);
    for (const Case& c : cases) {
        setOutput(c.audio.c_str());
        // Set for every row, not just for the one that needs it, because the ALSA row follows the
        // absent device and must fail for its own reason.
        ZdsMachine::setDeviceAbsent(c.absent);
        // Must come back null although it starts as 1: a failed creation clears the caller's
        // pointer.
        IDirectSound* sound = reinterpret_cast<IDirectSound*>(1);
        EXPECT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DSERR_NODRIVER) << c.what;
        EXPECT_EQ(sound, nullptr);
        EXPECT_TRUE(logged(c.logText)) << c.what;
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        IDirectSound* made = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound,
                                   reinterpret_cast<void**>(&made)),
                  S_OK);
        // By this route the object itself is made without trouble and the failure appears only in
        // Initialize. It still has to be released, or the live count at the end would not be 0.
        EXPECT_EQ(made->Initialize(nullptr), DSERR_NODRIVER) << c.what;
        made->Release();
        CoUninitialize();
    }
    EXPECT_EQ(ZdsMachine::liveObjects(), 0);
}

TEST_F(ZdsDeviceTest, AnUnknownOutputIsLoggedAndTakenAsNull) {
    setOutput("speakers");
    IDirectSound* sound = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
    EXPECT_TRUE(logged("HALVORN_AUDIO='speakers'"));
    ZdsTestClock clock;
    clock.attach(sound);
    clock.advance(0.5);
    // Half a second at the output rate: 0.5 × 44100 = 22050 frames, counted although no buffer is
    // playing.
    EXPECT_EQ(mixedFrames(sound), 22050u) << "the null output counts what was mixed";
    sound->Release();
}

// The first pass starts the file afresh and the second appends to it. Each pass loops a constant
// level of its own, 1000 and then 2000, so the last sample tells which pass wrote it.
TEST_F(ZdsDeviceTest, AWaveFileIsWholeAfterEveryCloseAndGrowsWithEachOpening) {
    for (int opening = 1; opening <= 2; ++opening) {
        IDirectSound* sound = nullptr;
        ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
        ZdsTestClock clock;
        clock.attach(sound);
        IDirectSoundBuffer* tone = makeBuffer(sound, DSBCAPS_CTRLVOLUME, 44100, std::vector<int16_t>(441, 1000 * opening));
        ASSERT_EQ(tone->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        clock.advance(0.1);
        // A second device cannot write the same file meanwhile.
        IDirectSound* rival = reinterpret_cast<IDirectSound*>(1);
        // The path stays in the sink's set of open paths until sound is released, so a second
        // device finds no usable output.
        EXPECT_EQ(DirectSoundCreate(nullptr, &rival, nullptr), DSERR_NODRIVER);
        tone->Release();
        sound->Release();
        // Read only after the release, since closing the sink is what writes the final sizes into
        // the header.
        ZdsWaveReadback out = ZdsWaveReadback::read(wavePath());
        // Each pass adds 0.1 s, 4410 frames, so the second must find 8820. Frame 8819 then holds
        // 2000, which shows that the new sound follows the old rather than replacing it.
        ASSERT_EQ(out.frames(), 4410u * opening);
        EXPECT_EQ(out.left(4410 * opening - 1), 1000 * opening);
    }
}

TEST_F(ZdsDeviceTest, SpeakerConfigurationsAreKeptAndUnknownOnesRefused) {
    IDirectSound* sound = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
    DWORD config = 0;
    EXPECT_EQ(sound->GetSpeakerConfig(&config), DS_OK);
    EXPECT_EQ(config, DSSPEAKER_STEREO);
    EXPECT_EQ(sound->SetSpeakerConfig(DSSPEAKER_HEADPHONE), DS_OK);
    EXPECT_EQ(sound->GetSpeakerConfig(&config), DS_OK);
    EXPECT_EQ(config, DSSPEAKER_HEADPHONE);
    // 0 and 6 lie just outside the accepted constants, which run from DSSPEAKER_HEADPHONE, 1, to
    // DSSPEAKER_SURROUND, 5.
    EXPECT_EQ(sound->SetSpeakerConfig(0), DSERR_INVALIDPARAM);
    EXPECT_EQ(sound->SetSpeakerConfig(6), DSERR_INVALIDPARAM);
    // DSSPEAKER_MONO is a valid setting, so only the injected failure can refuse it. The headphone
    // setting read afterwards shows that a failed call leaves the earlier choice in place.
    ZdsMachine::forceFailure({"SetSpeakerConfig", 0, 0, 1, DSERR_GENERIC});
    EXPECT_EQ(sound->SetSpeakerConfig(DSSPEAKER_MONO), DSERR_GENERIC);
    EXPECT_EQ(sound->GetSpeakerConfig(&config), DS_OK);
    EXPECT_EQ(config, DSSPEAKER_HEADPHONE);
    sound->Release();
}

}  // namespace
