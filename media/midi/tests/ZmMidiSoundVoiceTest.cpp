// The synthesizer's streaming voice in the sound device: the frames written as the clock
// moves come out one lead later, in whichever order the device and the writer are moved;
// a writer that fell behind starts again a lead ahead with silence in the gap, never old
// sound from the ring.
#include <memory>
#include <vector>

#include "ZdsSoundTest.h"
#include "ZdsTestClock.h"
#include "ZdsWaveReadback.h"
#include "ZmMidiSoundVoice.h"

namespace {

constexpr size_t kRate = ZmiPcmOutput::kRate;
constexpr size_t kLead = ZmMidiSoundVoice::kLeadFrames;

class ZmMidiSoundVoiceTest : public ZdsSoundTest {
protected:
    void SetUp() override {
        ZdsSoundTest::SetUp();
        ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
        clock.attach(sound);
        WAVEFORMATEX format = ZmMidiSoundVoice::format();
        DSBUFFERDESC desc = ZmMidiSoundVoice::description(&format);
        IDirectSoundBuffer* buffer = nullptr;
        ASSERT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        voice = ZmMidiSoundVoice::start(buffer);
        buffer->Release();
        ASSERT_NE(voice, nullptr);
    }
    void TearDown() override {
        voice.reset();
        if (sound) sound->Release();
        ZdsSoundTest::TearDown();
    }

    // One step of the clock: frames of value, written before or after the device mixes.
    void step(size_t frames, int16_t value, bool writerFirst) {
        std::vector<int16_t> samples(2 * frames, value);
        if (writerFirst) voice->write(samples.data(), frames);
        clock.advance(static_cast<double>(frames) / kRate);
        if (!writerFirst) voice->write(samples.data(), frames);
    }

    ZdsWaveReadback finish() {
        voice.reset();
        sound->Release();
        sound = nullptr;
        return ZdsWaveReadback::read(wavePath());
    }

    IDirectSound* sound = nullptr;
    ZdsTestClock clock;
    std::unique_ptr<ZmMidiSoundVoice> voice;
};

// Frames over [from, to) that are not value on both sides.
size_t framesOtherThan(const ZdsWaveReadback& out, size_t from, size_t to, int value) {
    size_t count = 0;
    for (size_t f = from; f < to; ++f) count += out.left(f) != value || out.right(f) != value;
    return count;
}

class ZmMidiSoundVoiceOrderTest : public ZmMidiSoundVoiceTest, public testing::WithParamInterface<bool> {};

TEST_P(ZmMidiSoundVoiceOrderTest, FramesComeOutOneLeadLater) {
    // 1 s in 10 ms steps: longer than the ring, so it wraps.
    for (int i = 0; i < 100; ++i) step(kRate / 100, static_cast<int16_t>(1000 + i), GetParam());
    ZdsWaveReadback out = finish();
    ASSERT_EQ(out.frames(), kRate);
    EXPECT_EQ(framesOtherThan(out, 0, kLead, 0), 0u) << "the lead starts silent";
    for (int i = 0; i < 90; ++i) {
        size_t from = kLead + i * kRate / 100;
        EXPECT_EQ(framesOtherThan(out, from, from + kRate / 100, 1000 + i), 0u) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(DeviceOrWriterFirst, ZmMidiSoundVoiceOrderTest, testing::Bool());

TEST_F(ZmMidiSoundVoiceTest, AWriterThatFellBehindLeavesSilenceThenGoesOnALeadAhead) {
    // Two rings of sound, so that old sound would be there to replay.
    for (int i = 0; i < 200; ++i) step(kRate / 100, 500, false);
    // A step longer than the lead plays past all that was written.
    step(3 * kLead, 700, false);
    for (int i = 0; i < 60; ++i) step(kRate / 100, 900, false);
    ZdsWaveReadback out = finish();
    size_t stall = 2 * kRate;
    ASSERT_EQ(out.frames(), stall + 9 * kLead);
    EXPECT_EQ(framesOtherThan(out, kLead, stall + kLead, 500), 0u);
    EXPECT_EQ(framesOtherThan(out, stall + kLead, stall + 4 * kLead, 0), 0u) << "the gap and the new lead are silent";
    EXPECT_EQ(framesOtherThan(out, stall + 4 * kLead, stall + 7 * kLead, 700), 0u) << "the long step, a lead late";
    EXPECT_EQ(framesOtherThan(out, stall + 7 * kLead, stall + 9 * kLead, 900), 0u);
}

TEST_F(ZmMidiSoundVoiceTest, AClosedDeviceDropsTheFrames) {
    IDirectSound* closing = sound;
    sound = nullptr;
    closing->Release();
    std::vector<int16_t> samples(2 * kRate, 100);
    voice->write(samples.data(), kRate);
    voice->write(samples.data(), kRate);
    voice.reset();
}

}  // namespace
