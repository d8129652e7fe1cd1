#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "ZmiClock.h"
#include "ZmiMachine.h"
#include "ZmiMidi.h"
#include "ZmiOutputChoice.h"
#include "ZmiFluidSynthSink.h"
#include "ZmiPcmOutput.h"

namespace {

// Read by the stream's own thread while the test moves it.
class StepClock : public ZmiClock {
public:
    double seconds() override { return now.load(); }
    bool followsRealTime() override { return false; }
    std::atomic<double> now{50.0};
};

// Keeps every frame the synthesizer renders.
struct Capture {
    std::mutex mutex;
    std::vector<int16_t> samples;
};

class CapturingOutput : public ZmiPcmOutput {
public:
    explicit CapturingOutput(Capture* capture) : capture_(capture) {}
    void write(const int16_t* frames, size_t count) override {
        std::lock_guard<std::mutex> guard(capture_->mutex);
        capture_->samples.insert(capture_->samples.end(), frames, frames + count * kChannels);
    }

private:
    Capture* capture_;
};

double rms(const std::vector<int16_t>& samples, double from, double to) {
    auto first = static_cast<size_t>(from * ZmiPcmOutput::kRate) * 2;
    auto last = std::min(samples.size(), static_cast<size_t>(to * ZmiPcmOutput::kRate) * 2);
    double sum = 0;
    for (size_t i = first; i < last; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

// Opens a stream on the stepped clock whose sound goes to capture; null without the
// synthesizer or its font.
HMIDISTRM openCapturedStream(Capture* capture, StepClock* clock) {
    HMIDISTRM stream = nullptr;
    UINT device = MIDI_MAPPER;
    if (midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        return nullptr;
    }
    ZmiStreamSetClock(stream, clock);
    EXPECT_TRUE(ZmiStreamRendersSound(stream));
    EXPECT_EQ(ZmiStreamSetPcmOutput(stream, std::make_unique<CapturingOutput>(capture)), MMSYSERR_NOERROR);
    return stream;
}

void runFor(HMIDISTRM stream, StepClock* clock, double seconds) {
    for (int step = 0; step < static_cast<int>(seconds * 100 + 0.5); ++step) {
        clock->now += 0.01;
        ZmiStreamClockMoved(stream);
    }
}

TEST(ZmiFluidSynthTest, TheNextStreamStartsFromAClearedSynthesizer) {
    setenv("OMP_NUM_THREADS", "1", 1);
    setenv("HALVORN_MIDI", "fluidsynth", 1);
    if (!ZmiFluidSynthSink::available(ZmiOutputChoice::soundFont())) {
        unsetenv("HALVORN_MIDI");
        GTEST_SKIP() << "no FluidSynth library or no sound font at " << ZmiOutputChoice::soundFont();
    }
    ZmiMachine::reset();
    StepClock clock;
    // The first stream leaves a held note on a channel turned down to nothing.
    Capture first;
    HMIDISTRM stream = openCapturedStream(&first, &clock);
    ASSERT_NE(stream, nullptr);
    auto out = reinterpret_cast<HMIDIOUT>(stream);
    midiOutShortMsg(out, 0x7F4590);
    runFor(stream, &clock, 0.3);
    midiOutShortMsg(out, 0x0007B0);
    EXPECT_EQ(midiStreamClose(stream), MMSYSERR_NOERROR);

    Capture second;
    stream = openCapturedStream(&second, &clock);
    ASSERT_NE(stream, nullptr);
    out = reinterpret_cast<HMIDIOUT>(stream);
    runFor(stream, &clock, 0.5);
    midiOutShortMsg(out, 0x603C90);
    runFor(stream, &clock, 0.5);
    EXPECT_EQ(midiStreamClose(stream), MMSYSERR_NOERROR);
    unsetenv("HALVORN_MIDI");

    std::lock_guard<std::mutex> guard(second.mutex);
    EXPECT_LT(rms(second.samples, 0.0, 0.5), 2.0) << "the held note is gone";
    EXPECT_GT(rms(second.samples, 0.55, 1.0), 100.0) << "the volume is back at its default";
}

TEST(ZmiFluidSynthTest, ANoteSoundsWhileItIsOnThenFadesToSilence) {
    // The synthesizer loads its font on OpenMP threads, whose runtime the thread checker
    // cannot see into; one thread keeps its reports to our own code. Read when the library
    // is first loaded, which is below.
    setenv("OMP_NUM_THREADS", "1", 1);
    setenv("HALVORN_MIDI", "fluidsynth", 1);
    if (!ZmiFluidSynthSink::available(ZmiOutputChoice::soundFont())) {
        unsetenv("HALVORN_MIDI");
        GTEST_SKIP() << "no FluidSynth library or no sound font at " << ZmiOutputChoice::soundFont();
    }
    ZmiMachine::reset();
    Capture capture;
    ZmiSetPcmOutputMaker([&capture] { return std::make_unique<CapturingOutput>(&capture); });
    StepClock clock;
    HMIDISTRM stream = nullptr;
    UINT device = MIDI_MAPPER;
    ASSERT_EQ(midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ZmiStreamSetClock(stream, &clock);
    MIDIPROPTIMEDIV division{sizeof(MIDIPROPTIMEDIV), 480};
    midiStreamProperty(stream, reinterpret_cast<BYTE*>(&division), MIDIPROP_SET | MIDIPROP_TIMEDIV);

    // A note from 0.5 s to 1.0 s.
    std::vector<char> data(1024);
    MIDIHDR header{};
    header.lpData = data.data();
    header.dwBufferLength = 1024;
    DWORD events[] = {480, 0, 0x603C90, 480, 0, 0x003C80};
    std::memcpy(data.data(), events, sizeof events);
    header.dwBytesRecorded = sizeof events;
    midiOutPrepareHeader(reinterpret_cast<HMIDIOUT>(stream), &header, sizeof header);
    midiStreamOut(stream, &header, sizeof header);
    midiStreamRestart(stream);
    for (int step = 0; step < 400; ++step) {
        clock.now += 0.01;
        ZmiStreamClockMoved(stream);
    }
    midiStreamStop(stream);
    midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(stream), &header, sizeof header);
    EXPECT_EQ(midiStreamClose(stream), MMSYSERR_NOERROR);
    ZmiSetPcmOutputMaker(nullptr);
    unsetenv("HALVORN_MIDI");

    std::lock_guard<std::mutex> guard(capture.mutex);
    // Sound rendered on the steady clock before the stepped one was installed comes first.
    double early = static_cast<double>(capture.samples.size()) / 2 / ZmiPcmOutput::kRate - 4.0;
    ASSERT_GE(early, -0.001);
    ASSERT_LT(early, 1.0);
    double before = rms(capture.samples, early + 0.0, early + 0.45);
    double during = rms(capture.samples, early + 0.55, early + 0.95);
    double after = rms(capture.samples, early + 3.6, early + 4.0);
    // Silence is the synthesizer's dither: well under one step of 16 bits.
    EXPECT_LT(before, 2.0);
    EXPECT_GT(during, 100.0);
    EXPECT_LT(after, 2.0);
}

}  // namespace
