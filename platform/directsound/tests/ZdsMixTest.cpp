// What the mixer plays, read back from a "wav:FILE" output: levels, pan, resampling, 3D
// direction, saturation and the end of a buffer that does not loop.
#include <cmath>
#include <cstring>

#include "ZdsSoundTest.h"
#include "ZdsTestClock.h"
#include "ZdsWaveReadback.h"

namespace {

constexpr DWORD kControls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
constexpr DWORD k3D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRL3D;
constexpr size_t kRate = 44100;

// Each test plays into the WAVE file, moves the clock by hand, then calls finish() and measures
// frame ranges. One second of clock is 44100 frames, so a stretch of 0.05 s is 2205 frames, and
// the ranges checked follow directly from the advances made before them.
class ZdsMixTest : public ZdsSoundTest {
protected:
    void SetUp() override {
        ZdsSoundTest::SetUp();
        ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
        // The clock must be attached before anything plays, since only advance() then moves the
        // mix. The clock is a fixture member and so outlives the device, which is released in
        // finish() or TearDown().
        clock.attach(sound);
    }
    void TearDown() override {
        // Still set only when a failed ASSERT ended the test before finish(). It goes before the
        // base TearDown(), which resets the machine and deletes the folder the output lies in.
        if (sound) sound->Release();
        ZdsSoundTest::TearDown();
    }

    // Closes the device (which patches the file) and reads what it played.
    ZdsWaveReadback finish() {
        // The buffers must be released by now. Clearing the pointer keeps TearDown() from
        // releasing the device a second time.
        sound->Release();
        sound = nullptr;
        return ZdsWaveReadback::read(wavePath());
    }

    IDirectSound3DListener* listener() {
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, GUID_NULL};
        IDirectSoundBuffer* primary = nullptr;
        EXPECT_EQ(sound->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
        void* out = nullptr;
        EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &out), S_OK);
        // The listener holds its own reference, so the primary buffer can go here; the caller
        // releases the listener.
        primary->Release();
        return static_cast<IDirectSound3DListener*>(out);
    }

    // A stopped buffer of 0.1 s of mono silence, locked whole, so that its bytes are held.
    struct Held {
        IDirectSoundBuffer* buffer = nullptr;
        int16_t* samples = nullptr;
        DWORD bytes = 0;
    };
    Held heldSilence() {
        Held held;
        held.buffer = makeBuffer(sound, kControls, kRate, std::vector<int16_t>(4410, 0));
        // Nothing here unlocks the buffer. The test decides when the bytes go back, by Unlock or
        // by releasing the buffer, and samples may be written only until then.
        if (held.buffer) held.samples = static_cast<int16_t*>(lockWhole(held.buffer, &held.bytes));
        EXPECT_EQ(held.bytes, 4410u * 2);
        return held;
    }

    IDirectSound* sound = nullptr;
    ZdsTestClock clock;
};

// Volume is in hundredths of a decibel: -602 is -6.02 dB, and 10^(-6.02 / 20) is 0.500.
TEST_F(ZdsMixTest, VolumeMinus602HalvesTheAmplitude) {
    // A second of 1000 Hz is a whole number of cycles, so the loop joins without a click that
    // could disturb the peaks.
    IDirectSoundBuffer* tone = makeBuffer(sound, kControls, kRate, sine(1000, 16000, kRate, 1.0));
    ASSERT_EQ(tone->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    clock.advance(0.5);
    ASSERT_EQ(tone->SetVolume(-602), DS_OK);
    clock.advance(0.5);
    tone->Release();
    ZdsWaveReadback out = finish();
    ASSERT_EQ(out.frames(), kRate);
    // The volume changed after 0.5 s, at frame 22050, so the file splits there into a full and a
    // halved stretch.
    int full = out.peak(0, 0, kRate / 2);
    int half = out.peak(0, kRate / 2, kRate);
    EXPECT_NEAR(full, 16000, 16);
    EXPECT_NEAR(static_cast<double>(half) / full, 0.5, 0.005);
    EXPECT_EQ(out.peak(1, kRate / 2, kRate), half) << "a centred buffer plays alike on both sides";
}

// Pan only ever turns one side down: a positive value lowers the left, a negative one the right,
// and the other side keeps its full level.
TEST_F(ZdsMixTest, PanSilencesTheOtherSide) {
    IDirectSoundBuffer* tone = makeBuffer(sound, kControls, kRate, sine(1000, 16000, kRate, 1.0));
    // DSBPAN_RIGHT lowers the left by 100 dB; of 16000 that would leave 0.16, which rounds to 0.
    ASSERT_EQ(tone->SetPan(DSBPAN_RIGHT), DS_OK);
    ASSERT_EQ(tone->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    clock.advance(0.25);
    ASSERT_EQ(tone->SetPan(-602), DS_OK);
    clock.advance(0.25);
    tone->Release();
    ZdsWaveReadback out = finish();
    size_t quarter = kRate / 4;
    EXPECT_EQ(out.peak(0, 0, quarter), 0);
    EXPECT_NEAR(out.peak(1, 0, quarter), 16000, 16);
    EXPECT_NEAR(out.peak(0, quarter, 2 * quarter), 16000, 16);
    EXPECT_NEAR(static_cast<double>(out.peak(1, quarter, 2 * quarter)) / 16000, 0.5, 0.005);
}

// A sine crosses zero twice a cycle: 500 Hz for 0.5 s gives 500 crossings, and 1000 Hz gives 1000.
// The tolerance of 2 covers crossings that fall on the edges of a stretch.
TEST_F(ZdsMixTest, DoublingTheFrequencyDoublesTheZeroCrossings) {
    // At half the output rate each source sample spans two output frames, so the first stretch is
    // resampled; after SetFrequency(44100) the samples map one to one.
    IDirectSoundBuffer* tone = makeBuffer(sound, kControls, 22050, sine(500, 12000, 22050, 1.0));
    ASSERT_EQ(tone->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    clock.advance(0.5);
    ASSERT_EQ(tone->SetFrequency(44100), DS_OK);
    clock.advance(0.5);
    tone->Release();
    ZdsWaveReadback out = finish();
    int before = out.zeroCrossings(0, 0, kRate / 2);
    int after = out.zeroCrossings(0, kRate / 2, kRate);
    EXPECT_NEAR(before, 500, 2);
    EXPECT_NEAR(after, 1000, 2);
    EXPECT_NEAR(out.peak(0, kRate / 2, kRate), 12000, 60) << "linear interpolation keeps the level";
}

// One row of the direction table: where the source is, how the listener faces, and which side must
// then be louder.
struct Direction {
    const char* what;
    D3DVECTOR source;
    DWORD mode;
    D3DVECTOR front;
    D3DVECTOR top;
    int louder;  // -1 left, 0 neither, 1 right
};

TEST_F(ZdsMixTest, A3DSourceIsHeardOnTheSideItIsOn) {
    // Looking up 60°: front (0, sin 60°, cos 60°), top (0, cos 60°, -sin 60°).
    const float s = std::sin(M_PI / 3), c = std::cos(M_PI / 3);
    // The listener's right is top × front in DirectSound's left-handed axes. Pitched up it stays
    // (1, 0, 0), so +x is still heard on the right; turned round it becomes (-1, 0, 0), so -x is.
    // The order of the rows matters, because the level checks at the end pick rows 2 and 3 by
    // index.
    const Direction cases[] = {
        {"+x", {3, 0, 0}, DS3DMODE_NORMAL, {0, 0, 1}, {0, 1, 0}, 1},
        {"-x", {-3, 0, 0}, DS3DMODE_NORMAL, {0, 0, 1}, {0, 1, 0}, -1},
        {"ahead", {0, 0, 3}, DS3DMODE_NORMAL, {0, 0, 1}, {0, 1, 0}, 0},
        {"+x, DISABLE", {3, 0, 0}, DS3DMODE_DISABLE, {0, 0, 1}, {0, 1, 0}, 0},
        {"+x, listener pitched 60 degrees up", {3, 0, 0}, DS3DMODE_NORMAL, {0, s, c}, {0, c, -s}, 1},
        {"-x, listener turned round", {-3, 0, 0}, DS3DMODE_NORMAL, {0, 0, -1}, {0, 1, 0}, 1},
    };
    IDirectSound3DListener* ears = listener();
    ASSERT_NE(ears, nullptr);
    // Without rolloff the distance of 3 m costs no level, so the checks on full and centred level
    // can use the tone's own 16000.
    ASSERT_EQ(ears->SetRolloffFactor(0.0f, DS3D_IMMEDIATE), DS_OK);
    IDirectSoundBuffer* tone = makeBuffer(sound, k3D, kRate, sine(1000, 16000, kRate, 1.0));
    void* out3D = nullptr;
    ASSERT_EQ(tone->QueryInterface(IID_IDirectSound3DBuffer, &out3D), S_OK);
    auto* source = static_cast<IDirectSound3DBuffer*>(out3D);
    ASSERT_EQ(tone->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const size_t step = kRate / 10;
    for (const Direction& d : cases) {
        // Position, mode and orientation are all deferred and take effect together at the commit.
        // The clock moves only after that, so each slot of 0.1 s, 4410 frames, is mixed under
        // exactly one row.
        ASSERT_EQ(source->SetPosition(d.source.x, d.source.y, d.source.z, DS3D_DEFERRED), DS_OK);
        ASSERT_EQ(source->SetMode(d.mode, DS3D_DEFERRED), DS_OK);
        ASSERT_EQ(ears->SetOrientation(d.front.x, d.front.y, d.front.z, d.top.x, d.top.y, d.top.z, DS3D_DEFERRED),
                  DS_OK);
        ASSERT_EQ(ears->CommitDeferredSettings(), DS_OK);
        clock.advance(0.1);
    }
    source->Release();
    tone->Release();
    ears->Release();
    ZdsWaveReadback out = finish();
    ASSERT_EQ(out.frames(), std::size(cases) * step);
    for (size_t i = 0; i < std::size(cases); ++i) {
        int left = out.peak(0, i * step, (i + 1) * step);
        int right = out.peak(1, i * step, (i + 1) * step);
        const Direction& d = cases[i];
        if (d.louder > 0) {
            // A factor of 4 is about 12 dB, enough to tell a side clearly without fixing the exact
            // pan law for a source straight to one side.
            EXPECT_GT(right, 4 * left) << d.what;
        } else if (d.louder < 0) {
            EXPECT_GT(left, 4 * right) << d.what;
        } else {
            EXPECT_NEAR(left, right, 2) << d.what;
        }
    }
    EXPECT_NEAR(out.peak(0, 3 * step, 4 * step), 16000, 16) << "DISABLE plays at full level";
    // Equal power puts sqrt(0.5) of the level on each side, so the source ahead peaks at about
    // 11314 rather than 16000.
    EXPECT_NEAR(out.peak(0, 2 * step, 3 * step), 16000 * std::sqrt(0.5), 16) << "equal power, centred";
}

TEST_F(ZdsMixTest, RolloffZeroMeansNoDistanceAttenuation) {
    IDirectSound3DListener* ears = listener();
    IDirectSoundBuffer* tone = makeBuffer(sound, k3D, kRate, sine(1000, 16000, kRate, 1.0));
    void* out3D = nullptr;
    ASSERT_EQ(tone->QueryInterface(IID_IDirectSound3DBuffer, &out3D), S_OK);
    auto* source = static_cast<IDirectSound3DBuffer*>(out3D);
    // Straight ahead, so that both sides get the same centred share and only the distance changes
    // the level.
    ASSERT_EQ(source->SetPosition(0, 0, 100, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(tone->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    clock.advance(0.1);  // the default rolloff of 1: a hundredth at 100 m
    ASSERT_EQ(ears->SetRolloffFactor(0.0f, DS3D_IMMEDIATE), DS_OK);
    clock.advance(0.1);
    source->Release();
    tone->Release();
    ears->Release();
    ZdsWaveReadback out = finish();
    const size_t step = kRate / 10;
    // 16000 × 0.7071 / 100 is about 113. With the rolloff at 0 the second slot returns to about
    // 11314, although the source has not moved.
    EXPECT_NEAR(out.peak(0, 0, step), 16000 * std::sqrt(0.5) / 100, 3);
    EXPECT_NEAR(out.peak(0, step, 2 * step), 16000 * std::sqrt(0.5), 16);
}

// Two voices of 30000 add up to 60000. Kept to 16 bits by wrapping, that would come out as -5536;
// saturated, it is 32767, and the negative pair gives -32768.
TEST_F(ZdsMixTest, TwoLoudVoicesSaturateWithoutWrappingAround) {
    // Constant samples make the sum the same in each frame, so every frame can be compared and not
    // just a peak.
    IDirectSoundBuffer* a = makeBuffer(sound, kControls, kRate, std::vector<int16_t>(4410, 30000));
    IDirectSoundBuffer* b = makeBuffer(sound, kControls, kRate, std::vector<int16_t>(4410, 30000));
    IDirectSoundBuffer* c = makeBuffer(sound, kControls, kRate, std::vector<int16_t>(4410, -30000));
    IDirectSoundBuffer* d = makeBuffer(sound, kControls, kRate, std::vector<int16_t>(4410, -30000));
    for (IDirectSoundBuffer* buffer : {a, b}) ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    clock.advance(0.05);
    // The positive pair must stop before the negative pair starts, or the four voices would cancel
    // out to 0.
    for (IDirectSoundBuffer* buffer : {a, b}) ASSERT_EQ(buffer->Stop(), DS_OK);
    for (IDirectSoundBuffer* buffer : {c, d}) ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    clock.advance(0.05);
    for (IDirectSoundBuffer* buffer : {a, b, c, d}) buffer->Release();
    ZdsWaveReadback out = finish();
    ASSERT_EQ(out.frames(), 4410u);
    for (size_t f = 0; f < 2205; ++f) ASSERT_EQ(out.left(f), 32767) << f;
    for (size_t f = 2205; f < 4410; ++f) ASSERT_EQ(out.right(f), -32768) << f;
}

TEST_F(ZdsMixTest, ABufferThatDoesNotLoopStopsAtItsEnd) {
    // 2205 samples at 22050 Hz last 0.1 s, which is 4410 output frames. The first look at the
    // status comes halfway through, the second 0.05 s after the end.
    IDirectSoundBuffer* blip = makeBuffer(sound, kControls, 22050, std::vector<int16_t>(2205, 8000));
    ASSERT_EQ(blip->Play(0, 0, 0), DS_OK);
    clock.advance(0.05);
    DWORD status = 0;
    EXPECT_EQ(blip->GetStatus(&status), DS_OK);
    // An exact comparison: the looping bit must not be set along with the playing one.
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    clock.advance(0.1);
    EXPECT_EQ(blip->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u) << "it reports that it stopped";
    blip->Release();
    ZdsWaveReadback out = finish();
    ASSERT_EQ(out.frames(), 6615u);
    EXPECT_EQ(out.peak(0, 0, 4400), 8000);
    // The clock runs on to 0.15 s, frame 6615, so the file has a tail in which the stopped buffer
    // must leave silence.
    EXPECT_EQ(out.peak(0, 4410, 6615), 0);
}

TEST_F(ZdsMixTest, EightBitDataIsCentredOn128) {
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 44100, 1, 8, 0};
    // 441 bytes of 8-bit mono are 0.01 s, the length of one advance, so each advance plays the
    // buffer round once.
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kControls, 441, 0, &format, GUID_NULL};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    clock.advance(0.01);  // a fresh 8-bit buffer holds silence (128)
    void* first = nullptr;
    DWORD bytes = 0;
    ASSERT_EQ(buffer->Lock(0, 441, &first, &bytes, nullptr, nullptr, 0), DS_OK);
    // Written while it plays. 192 lies 64 above the centre, and widened to 16 bits that is 64 ×
    // 256 = 16384; frame 600 falls in this second stretch of 441 frames.
    std::memset(first, 192, bytes);
    ASSERT_EQ(buffer->Unlock(first, bytes, nullptr, 0), DS_OK);
    clock.advance(0.01);
    buffer->Release();
    ZdsWaveReadback out = finish();
    ASSERT_EQ(out.frames(), 882u);
    // Were 0 taken as the middle, the untouched bytes of 128 would play as a loud constant level
    // instead of silence.
    EXPECT_EQ(out.peak(0, 0, 441), 0);
    EXPECT_EQ(out.left(600), 64 * 256);
}

TEST_F(ZdsMixTest, ABufferMadeWhereALoudOneWasPlaysSilenceUntilWritten) {
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    // Sizes below and above the point where the heap maps fresh pages for a block; each
    // takes the place of a buffer as loud as it gets, freed just before.
    DWORD const sizes[] = {4410 * 4, 441000 * 4};
    for (DWORD bytes : sizes) {
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kControls, bytes, 0, &format, GUID_NULL};
        IDirectSoundBuffer* loud = nullptr;
        ASSERT_EQ(sound->CreateSoundBuffer(&desc, &loud, nullptr), DS_OK);
        void* first = nullptr;
        DWORD locked = 0;
        ASSERT_EQ(loud->Lock(0, bytes, &first, &locked, nullptr, nullptr, 0), DS_OK);
        // Fills every 16-bit sample with 0x7f7f, 32639. This buffer is never played, so any sound
        // in the file could come only from its bytes turning up in the fresh one.
        std::memset(first, 0x7f, locked);
        ASSERT_EQ(loud->Unlock(first, locked, nullptr, 0), DS_OK);
        // Released before the next one is created, so that the allocator can hand the same memory
        // out again.
        loud->Release();
        IDirectSoundBuffer* fresh = nullptr;
        ASSERT_EQ(sound->CreateSoundBuffer(&desc, &fresh, nullptr), DS_OK);
        ASSERT_EQ(fresh->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        clock.advance(0.05);
        fresh->Release();
    }
    ZdsWaveReadback out = finish();
    // Only the fresh buffers see the clock move: two sizes of 0.05 s each, 2 × 2205 frames.
    ASSERT_EQ(out.frames(), 2 * 2205u);
    EXPECT_EQ(out.peak(0, 0, 2 * 2205), 0);
    EXPECT_EQ(out.peak(1, 0, 2 * 2205), 0);
}

// A stopped buffer's Lock hands out its own bytes; started before they are given back,
// it plays nothing and keeps its place until Unlock, then starts from there.
TEST_F(ZdsMixTest, ABufferStartedWhileItsBytesAreHeldWaitsForUnlock) {
    auto [buffer, samples, bytes] = heldSilence();
    ASSERT_NE(samples, nullptr);
    // Play succeeds although the bytes are held. It does not loop, so it has just one pass from
    // its start.
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    clock.advance(0.05);
    // The first half quiet, the second loud: which one plays tells where the buffer began.
    for (size_t i = 0; i < 4410; ++i) samples[i] = i < 2205 ? 1000 : 3000;
    ASSERT_EQ(buffer->Unlock(samples, bytes, nullptr, 0), DS_OK);
    clock.advance(0.05);
    buffer->Release();
    ZdsWaveReadback out = finish();
    ASSERT_EQ(out.frames(), 4410u);
    EXPECT_EQ(out.peak(0, 0, 2205), 0) << "nothing plays while the bytes are held";
    EXPECT_GT(out.peak(0, 2205, 4410), 500);
    // Had the position moved on with the clock during the hold, the buffer would now be at sample
    // 2205 and play 3000. Its 1000 lies well inside the bounds of 500 and 2000.
    EXPECT_LT(out.peak(0, 2205, 4410), 2000) << "it starts where it stood, at the quiet half";
}

// Released with its bytes still held, a buffer gives them back to the duplicate that
// shares them, with what was written into them.
TEST_F(ZdsMixTest, ReleasingABufferThatHoldsItsBytesLetsItsDuplicatePlay) {
    auto [original, samples, bytes] = heldSilence();
    ASSERT_NE(samples, nullptr);
    IDirectSoundBuffer* copy = nullptr;
    // The duplicate shares the sample memory but has a play state of its own, so it can be started
    // while the original stays stopped.
    ASSERT_EQ(sound->DuplicateSoundBuffer(original, &copy), DS_OK);
    ASSERT_EQ(copy->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    for (size_t i = 0; i < 4410; ++i) samples[i] = 1000;
    clock.advance(0.05);
    // There is no Unlock: this release ends the hold, and samples must not be touched after it.
    // The looping copy is silent in the first 2205 frames and heard in the next.
    original->Release();
    clock.advance(0.05);
    copy->Release();
    ZdsWaveReadback out = finish();
    ASSERT_EQ(out.frames(), 4410u);
    EXPECT_EQ(out.peak(0, 0, 2205), 0);
    EXPECT_GT(out.peak(0, 2205, 4410), 500);
}

}  // namespace
