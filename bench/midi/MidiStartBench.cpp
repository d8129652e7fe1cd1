// From opening a "fluidsynth" MIDI stream to its first note rendered, then closing it: what
// a MIDI player's start waits before its first note. Fresh: every opening asks for another
// font file (two names of one font, taken in turn), so each loads its synthesizer and font
// as a first start does. Kept: every opening asks for the same font and finds the
// synthesizer the last stream left. Without the library or the font it measures nothing
// and fails (exit status 1).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ZmiFluidSynthSink.h"
#include "ZmiMidi.h"
#include "ZmiOutputChoice.h"
#include "ZmiPcmOutput.h"
#include "StepClock.h"

namespace {

void openPlayClose(benchmark::State& state, bool fresh) {
    setenv("OMP_NUM_THREADS", "1", 1);
    setenv("HALVORN_MIDI", "fluidsynth", 1);
    std::string font = ZmiOutputChoice::soundFont();
    if (!ZmiFluidSynthSink::available(font)) {
        state.SkipWithError("no FluidSynth library or no sound font");
        return;
    }
    std::string alias = "/tmp/halvorn-bench-font-" + std::to_string(getpid()) + ".sf2";
    unlink(alias.c_str());
    if (fresh && symlink(font.c_str(), alias.c_str()) != 0) {
        state.SkipWithError("no second name for the font");
        return;
    }
    StepClock clock;
    int turn = 0;
    for (auto _ : state) {
        setenv("HALVORN_SOUNDFONT", fresh && (turn++ % 2) ? alias.c_str() : font.c_str(), 1);
        HMIDISTRM stream = nullptr;
        UINT device = MIDI_MAPPER;
        if (midiStreamOpen(&stream, &device, 1, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            state.SkipWithError("the stream did not open");
            break;
        }
        ZmiStreamSetClock(stream, &clock);
        midiOutShortMsg(reinterpret_cast<HMIDIOUT>(stream), 0x603C90);
        clock.now += 0.01;
        ZmiStreamClockMoved(stream);
        midiStreamClose(stream);
    }
    unlink(alias.c_str());
    unsetenv("HALVORN_SOUNDFONT");
}

void BM_StartWithFreshSynthesizer(benchmark::State& state) { openPlayClose(state, true); }
void BM_StartWithKeptSynthesizer(benchmark::State& state) { openPlayClose(state, false); }

BENCHMARK(BM_StartWithFreshSynthesizer)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartWithKeptSynthesizer)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
