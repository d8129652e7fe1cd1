// The synthesizer's streaming voice in the sound device: the frames written as the clock
// moves come out at their own times, on the sample, when written before the device mixes
// them (a clock moved by hand renders first), and one lead later on the real clock, in
// whichever order; frames whose time has been mixed already are dropped, never played a ring
// later, and a writer that fell behind leaves silence and goes on at its frames' times.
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
    }
    void TearDown() override {
        voice.reset();
        if (sound) sound->Release();
        ZdsSoundTest::TearDown();
    }
    // A voice whose first frame is due now; realTime as the device's clock would be.
    void startVoice(bool realTime) {
        WAVEFORMATEX format = ZmMidiSoundVoice::format();
        DSBUFFERDESC desc = ZmMidiSoundVoice::description(&format);
        IDirectSoundBuffer* buffer = nullptr;
        ASSERT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        voice = ZmMidiSoundVoice::start(buffer, realTime);
        buffer->Release();
        ASSERT_NE(voice, nullptr);
        voice->begin(clock.seconds());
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

TEST_F(ZmMidiSoundVoiceTest, FramesWrittenBeforeTheMixComeOutAtTheirTimes) {
    startVoice(false);
    // 1 s in steps of 10 ms and 23 ms: longer than the ring, so it wraps.
    size_t at = 0;
    std::vector<std::pair<size_t, int16_t>> steps;
    for (int i = 0; i < 70; ++i) {
        size_t const frames = i % 2 ? kRate / 100 : 1014;
        steps.push_back({at, static_cast<int16_t>(1000 + i)});
        step(frames, static_cast<int16_t>(1000 + i), true);
        at += frames;
    }
    ZdsWaveReadback out = finish();
    ASSERT_EQ(out.frames(), at);
    for (size_t i = 0; i < steps.size(); ++i) {
        size_t const to = i + 1 < steps.size() ? steps[i + 1].first : at;
        EXPECT_EQ(framesOtherThan(out, steps[i].first, to, steps[i].second), 0u) << "step " << i;
    }
}

// On the real clock the writer may come just after the device: the voice plays a lead after
// its frames' times.
class ZmMidiSoundVoiceOrderTest : public ZmMidiSoundVoiceTest, public testing::WithParamInterface<bool> {};

TEST_P(ZmMidiSoundVoiceOrderTest, OnTheRealClockFramesComeOutOneLeadLater) {
    startVoice(true);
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

TEST_F(ZmMidiSoundVoiceTest, FramesWhoseTimeWasMixedAreDroppedAndTheRestKeepTheirTimes) {
    startVoice(false);
    // Two rings of sound, so that old sound would be there to replay.
    for (int i = 0; i < 200; ++i) step(kRate / 100, 500, true);
    // A step the writer comes after: its frames' time has played, silent.
    step(3 * kLead, 700, false);
    for (int i = 0; i < 60; ++i) step(kRate / 100, 900, true);
    ZdsWaveReadback out = finish();
    size_t stall = 2 * kRate;
    ASSERT_EQ(out.frames(), stall + 9 * kLead);
    EXPECT_EQ(framesOtherThan(out, 0, stall, 500), 0u);
    EXPECT_EQ(framesOtherThan(out, stall, stall + 3 * kLead, 0), 0u) << "the late step is silent";
    EXPECT_EQ(framesOtherThan(out, stall + 3 * kLead, stall + 9 * kLead, 900), 0u) << "then at their times";
}

TEST_F(ZmMidiSoundVoiceTest, AClosedDeviceDropsTheFrames) {
    startVoice(false);
    IDirectSound* closing = sound;
    sound = nullptr;
    closing->Release();
    std::vector<int16_t> samples(2 * kRate, 100);
    voice->write(samples.data(), kRate);
    voice->write(samples.data(), kRate);
    voice.reset();
}

}  // namespace
