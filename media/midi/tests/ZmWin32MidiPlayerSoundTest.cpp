// The MIDI player on the "fluidsynth" output, asked for or taken by default, heard in the
// sound device's "wav:FILE" output on a manual clock: a note sounds while it is on, from the
// sample of its time, and silence comes before and after it. Skipped without the synthesizer or
// its font.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "MidiFileBuilder.h"
#include "ZdsSoundTest.h"
#include "ZdsWaveReadback.h"
#include "ZmFilenameDataSource.h"
#include "ZmManualTimeSource.h"
#include "ZmMidiSoundVoice.h"
#include "ZmTimeBase.h"
#include "ZmWin32MidiPlayer.h"
#include "ZmWin32Window.h"
#include "ZmiFluidSynthSink.h"
#include "ZmiMachine.h"
#include "ZmiOutputChoice.h"
#include "support/HangLimit.h"
#include "support/TestManager.h"

namespace {

constexpr double kRate = ZmiPcmOutput::kRate;

double rms(const ZdsWaveReadback& out, double from, double to) {
    auto first = static_cast<size_t>(from * kRate);
    auto last = std::min(out.frames(), static_cast<size_t>(to * kRate));
    double sum = 0;
    for (size_t f = first; f < last; ++f) {
        sum += static_cast<double>(out.left(f)) * out.left(f);
    }
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

// The frequency in [low, high] whose period the left side over [from, to) s repeats best.
double pitch(const ZdsWaveReadback& out, double from, double to, double low, double high) {
    auto first = static_cast<size_t>(from * kRate);
    auto last = std::min(out.frames(), static_cast<size_t>(to * kRate));
    auto shortest = static_cast<size_t>(kRate / high);
    auto longest = static_cast<size_t>(kRate / low);
    size_t best = 0;
    double bestScore = 0;
    for (size_t lag = shortest; lag <= longest && first + lag < last; ++lag) {
        double score = 0;
        for (size_t f = first; f + lag < last; ++f) {
            score += static_cast<double>(out.left(f)) * out.left(f + lag);
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best ? kRate / static_cast<double>(best) : 0.0;
}

class ZmWin32MidiPlayerSoundTest : public ZdsSoundTest {
protected:
    void SetUp() override {
        ZdsSoundTest::SetUp();
        ZmiMachine::reset();
        ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
    }
    void TearDown() override {
        unsetenv("HALVORN_MIDI");
        ZmWin32Manager::exclusivityProperties = ZmWin32Manager::kNotProbed;
        ZdsSoundTest::TearDown();
    }
    // Plays a note through a world's manager and checks the recording.
    void playsANote(const std::string& wave);
};

TEST_F(ZmWin32MidiPlayerSoundTest, ANoteIsHeardWhileItIsOnThenSilence) {
    if (!ZmiFluidSynthSink::available(ZmiOutputChoice::soundFont())) {
        GTEST_SKIP() << "no FluidSynth library or no sound font at " << ZmiOutputChoice::soundFont();
    }
    // Unset, MIDI plays wherever the sound goes because the font is there.
    for (const char* setting : {"fluidsynth", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(setting ? setting : "HALVORN_MIDI unset");
        if (setting)
            setenv("HALVORN_MIDI", setting, 1);
        else
            unsetenv("HALVORN_MIDI");
        ZmiMachine::reset();
        // A recording of each run's own.
        const std::string wave = pathFor(setting ? "asked.wav" : "default.wav");
        setOutput(("wav:" + wave).c_str());
        playsANote(wave);
    }
}

void ZmWin32MidiPlayerSoundTest::playsANote(const std::string& wave) {
    ZmManualTimeSource world(1000.0);
    auto* manager = new TestManager(&world);
    int window = 0;
    ZmWin32Window hostWindow(&window);
    ASSERT_EQ(manager->setWindow(&hostWindow), ZM_OK);
    ASSERT_EQ(manager->initSubSystem(ZmManager::kTimers | ZmManager::kAudio), ZM_OK);

    // A4 (440 Hz) on a flute from 0.5 s to 1.0 s: tempo 500000 at division 480.
    Bytes track = tempoEvent(0, 500000) + Bytes{0x00, 0xC0, 73, 0x83, 0x60, 0x90, 69, 100,
                                                0x83, 0x60, 0x80, 69, 0x00} + kEndOfTrack;
    TempFile file(midiFile(0, 480, {track}));
    ZmFilenameDataSource source(file.path());
    auto* player = new ZmWin32MidiPlayer(manager, &source);
    ASSERT_TRUE(waitUntil([&] { return player->getState() == ZmNode::STOPPED; }));
    ASSERT_EQ(player->setTimeBase(manager->getMasterTimeBase()), ZM_OK);
    ASSERT_EQ(player->startAtTime(manager->getMasterTimeBase()->getRefTime()), ZM_OK);
    player->getState();
    // Steps of 10 ms, each once the sound due in it is on its way, as a snapshot's are.
    for (int step = 0; step < 300; ++step) {
        EXPECT_TRUE(manager->waitForQueuedSound(std::chrono::milliseconds(10000), 0.01)) << step;
        world.advance(0.01);
    }
    EXPECT_TRUE(waitUntil([&] { return player->getState() == ZmNode::STOPPED; })) << "the file played out";
    delete player;
    manager->closeManager();

    ZdsWaveReadback out = ZdsWaveReadback::read(wave);
    ASSERT_NEAR(static_cast<double>(out.frames()) / kRate, 3.0, 0.001) << "the device mixed the world's time";
    // On a clock moved by hand the note sounds at its times to the sample.
    double before = rms(out, 0.0, 0.499);
    double during = rms(out, 0.51, 0.99);
    double after = rms(out, 2.5, 3.0);
    // Silence is the synthesizer's dither: well under one step of 16 bits.
    EXPECT_LT(before, 2.0);
    EXPECT_GT(during, 100.0);
    EXPECT_LT(after, 2.0);
    // The note's pitch: the period that best repeats, searched over a fifth either side.
    EXPECT_NEAR(pitch(out, 0.51, 0.99, 290.0, 660.0), 440.0, 440.0 * 0.02);
}

}  // namespace
