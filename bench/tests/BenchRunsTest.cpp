// The benchmarks as a contributor runs them: each measures something in one short run
// (its own check passing), and each exits non-zero when its input is missing or it measures
// nothing, so that no script or person takes a failed run for a figure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HalvornRun.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

std::string bench(char const* program) { return shellQuoted(std::string(HALVORN_BENCH_DIR) + "/" + program); }

std::string source(char const* path) { return shellQuoted(std::string(HALVORN_SOURCE_DIR) + "/" + path); }

// One run of a benchmark: its command line (program, arguments, settings before it), and
// what it must end with.
struct BenchRun {
  char const* what;
  std::string line;
  bool succeeds;
  char const* says = "";  // a piece of its output, when it must say something
};

// A 16-bit stereo WAVE file of seconds of a quiet square wave.
void writeWave(fs::path const& path, double seconds) {
  uint32_t const rate = 44100, frames = static_cast<uint32_t>(seconds * rate);
  auto word = [](std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  std::ofstream out(path, std::ios::binary);
  out << "RIFF";
  word(out, 36 + frames * 4, 4);
  out << "WAVEfmt ";
  word(out, 16, 4);
  word(out, 1, 2);
  word(out, 2, 2);
  word(out, rate, 4);
  word(out, rate * 4, 4);
  word(out, 4, 2);
  word(out, 16, 2);
  out << "data";
  word(out, frames * 4, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    uint16_t const sample = (i / 50) % 2 ? 1000 : static_cast<uint16_t>(-1000);
    word(out, sample, 2);
    word(out, sample, 2);
  }
}

class BenchRunsTest : public testing::Test {
protected:
  BenchRunsTest() : scratch_("bench_runs") {}

  void check(std::vector<BenchRun> const& runs) const {
    for (BenchRun const& run : runs) {
      SCOPED_TRACE(run.what);
      // Five minutes for a benchmark, stretched as a sanitizer slows its program.
      HalvornRun const ended = runShellLine("cd " + shellQuoted(scratch_.path().string()) + " && timeout " +
                                            std::to_string(5 * kHalvornRunLimit) + " " + run.line + " 2>&1");
      if (run.succeeds) {
        EXPECT_EQ(ended.status, 0) << run.line << "\n" << ended.log;
        EXPECT_EQ(ended.log.find("ERROR OCCURRED"), std::string::npos) << ended.log;
      } else {
        EXPECT_NE(ended.status, 0) << run.line << "\n" << ended.log;
        EXPECT_NE(ended.status, 124) << "stopped by the time limit rather than failing: " << run.line;
      }
      EXPECT_NE(ended.log.find(run.says), std::string::npos) << ended.log;
    }
  }

  ScratchFolder scratch_;
};

// Google Benchmark programs, run once each with the least work their flags and settings
// allow; then with an input taken away, or with nothing to run.
TEST_F(BenchRunsTest, EachBenchmarkProgramMeasuresOnceAndFailsWithoutItsInput) {
  std::string const once = " --benchmark_min_time=0 --benchmark_repetitions=1";
  std::string const world = source("tests/worlds/good/animation.wrl");
  check({
      {"animation", "env ANIMATION_CHAINS=20 " + bench("animation_bench") + once, true},
      {"parser", "env HALVORN_BENCH_WORLD=" + world + " " + bench("parser_bench") + once, true},
      {"parser without its world", "env HALVORN_BENCH_WORLD=missing.wrl " + bench("parser_bench") + once, false,
       "ERROR OCCURRED: 'no world'"},
      {"midi start", bench("midi_start_bench") + once, true},
      {"midi start without a sound font", "env HALVORN_SOUNDFONT=missing.sf2 " + bench("midi_start_bench") + once,
       false, "no FluidSynth library or no sound font"},
      {"image conversion", bench("image_bench") + once, true},
      {"image decoding", bench("imageformats_bench") + once, true},
      {"text", bench("text_bench") + once, true},
      {"render", "env HALVORN_DISPLAY=headless " + bench("render_bench") + once, true},
      {"collision", bench("collision_bench") + once, true},
      {"popup text", "env HALVORN_DISPLAY=headless " + bench("limits_popup_bench") + once, true},
      {"authoring", "env HALVORN_DISPLAY=headless " + bench("authoring_bench") + once, true},
      {"javascript", bench("javascript_bench") + " --benchmark_filter=BM_BareInterpreter" + once, true},
      {"a filter that matches nothing", bench("text_bench") + " --benchmark_filter=nothing_at_all", false,
       "no benchmark ran"},
  });
}

// The drivers the comparison scripts time: one short run each on an input of the test's
// own, then with the input missing or with one that measures nothing.
TEST_F(BenchRunsTest, EachDriverMeasuresOnceAndFailsWithoutItsInput) {
  writeWave(scratch_ / "voice.wav", 0.5);
  ASSERT_EQ(runShellLine("python3 " + source("bench/midi/generate_midi.py") + " --seconds 2 " +
                         shellQuoted((scratch_ / "music.mid").string()))
                .status,
            0);
  // A MIDI file of a tempo and no note: it plays as silence.
  std::ofstream(scratch_ / "silent.mid", std::ios::binary)
      << std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x0b\0\xff\x51\3\7\xa1\x20\0\xff\x2f\0", 33);
  std::string const movie = source("tests/worlds/good/colours.mpg");
  check({
      {"audio mix", bench("audiomix_driver") + " 0.5 voice.wav voice.wav", true, "frames 22050"},
      {"audio mix of 0 s", bench("audiomix_driver") + " 0 voice.wav", false, "is not a number of seconds"},
      {"audio mix of 'abc' s", bench("audiomix_driver") + " abc voice.wav", false, "is not a number of seconds"},
      {"audio mix of a missing file", bench("audiomix_driver") + " 0.5 missing.wav", false, "is not a PCM WAVE file"},
      {"movie decoding", bench("moviedecode_driver") + " " + movie, true, "pictures"},
      {"movie decoding of a missing file", bench("moviedecode_driver") + " missing.mpg", false},
      {"MIDI rendering", bench("midi_render_driver") + " music.mid music.raw", true, "s rendered"},
      {"MIDI rendering of a missing file", bench("midi_render_driver") + " missing.mid out.raw", false,
       "cannot read missing.mid"},
      {"MIDI rendering of a file without notes", bench("midi_render_driver") + " silent.mid silent.raw", false,
       "played as silence"},
      {"download of a server that is not there", bench("download_driver") + " http://127.0.0.1:9/world.wrl", false},
      {"unload", "env HALVORN_DISPLAY=headless " + bench("limits_unload") + " " + source("tests/worlds/good/geometry.wrl"),
       true, "world let go"},
      {"unload of a missing world", "env HALVORN_DISPLAY=headless " + bench("limits_unload") + " missing.wrl", false,
       "cannot be read or is empty"},
  });
}

// The comparison scripts work their figures out only from runs that exited 0: a script
// whose program failed, or that measured nothing, fails.
TEST_F(BenchRunsTest, AComparisonFailsWhenARunFailedOrNothingWasMeasured) {
  std::string const measured = "set -euo pipefail; scratch=$(mktemp -d); trap 'rm -rf \"$scratch\"' EXIT; source " +
                               source("bench/measure.sh") +
                               "; measure good true; measure bad sh -c 'echo broken >&2; exit 3'; ";
  check({
      {"runs that exited 0", "bash -c " + shellQuoted(measured + "runs_ok good"), true},
      {"a run that failed", "bash -c " + shellQuoted(measured + "runs_ok good bad"), false,
       "a run of bad did not exit 0; its last lines:\nbroken"},
      {"nothing measured", "bash -c " + shellQuoted(measured + "runs_ok good none"), false, "none measured nothing"},
  });
}

}  // namespace
