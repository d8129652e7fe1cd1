// A MIDI clip as the player command plays it through the General MIDI synthesizer into a
// HALVORN_AUDIO=wav:FILE recording, in snapshot and console runs: started by a startTime
// ahead of its event, each of its three notes (440, 523 and 659 Hz on a flute) is heard at
// its time, the last one whole and with its release after it. Thirty runs of a world whose
// only sound is MIDI each leave a recording exactly as long as their --time. Skipped without
// the synthesizer's sound font.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ClipRecording.h"
#include "HalvornRun.h"

namespace {

namespace fs = std::filesystem;

// When the clip starts, after the world's first event.
constexpr double kStart = 1.3;

struct Note {
  double from, to;  // seconds into the clip
  int key;
  double frequency;
};

// At 0.5 s a quarter note and 480 ticks a quarter: 960 ticks a second.
Note const kNotes[] = {{0.0, 0.25, 69, 440.0}, {0.5, 0.75, 72, 523.25}, {1.0, 1.5, 76, 659.26}};

std::string variableLength(uint32_t value) {
  std::string out(1, char(value & 0x7f));
  while (value >>= 7) out.insert(out.begin(), char((value & 0x7f) | 0x80));
  return out;
}

// A format 0 file of the notes, each at full velocity on a flute.
std::string midiFile() {
  std::string track = variableLength(0) + "\xFF\x51\x03\x07\xA1\x20" + variableLength(0) + "\xC0\x49";
  struct Event {
    uint32_t tick;
    std::string bytes;
  };
  std::vector<Event> events;
  for (Note const& note : kNotes) {
    events.push_back({uint32_t(std::lround(note.from * 960)), std::string("\x90") + char(note.key) + "\x64"});
    events.push_back({uint32_t(std::lround(note.to * 960)), std::string("\x80") + char(note.key) + std::string(1, '\0')});
  }
  std::stable_sort(events.begin(), events.end(), [](Event const& a, Event const& b) { return a.tick < b.tick; });
  uint32_t at = 0;
  for (Event const& event : events) {
    track += variableLength(event.tick - at) + event.bytes;
    at = event.tick;
  }
  track += variableLength(0) + std::string("\xFF\x2F", 2) + std::string(1, '\0');
  auto word = [](uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += char((value >> (8 * i)) & 0xff);
    return out;
  };
  return "MThd" + word(6, 4) + word(0, 2) + word(1, 2) + word(480, 2) + "MTrk" + word(uint32_t(track.size()), 4) + track;
}

size_t frameOf(double seconds) { return size_t(std::llround(seconds * Recording::kRate)); }

class MidiClipWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    char const* font = std::getenv("HALVORN_SOUNDFONT");
    if (!fs::exists(font != nullptr && *font != 0 ? font : "/usr/share/sounds/sf2/TimGM6mb.sf2"))
      GTEST_SKIP() << "no General MIDI sound font";
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_midi_clip_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    std::ofstream(folder_ / "notes.mid", std::ios::binary) << midiFile();
    char start[32];
    std::snprintf(start, sizeof start, "%.3f", kStart);
    std::ofstream(folder_ / "midi.wrl")
        << "#VRML V2.0 utf8\nViewpoint { position 0 0 0.5 }\n"
        << "Sound { source DEF C AudioClip { url \"notes.mid\" } spatialize FALSE"
        << " minFront 100 minBack 100 maxFront 200 maxBack 200 }\n"
        << "DEF Clock TimeSensor { loop TRUE cycleInterval 1000 }\n"
        << "DEF S Script {\n  eventIn SFTime go\n  field SFBool done FALSE\n  eventOut SFTime start\n"
        << "  url \"javascript: function go(t) { if (done) return; done = true; start = t + " << start << "; }\"\n}\n"
        << "ROUTE Clock.time TO S.go\nROUTE S.start TO C.set_startTime\n";
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  // The command's arguments for a run in mode of seconds recorded to recording.
  std::vector<std::string> runOf(std::string const& mode, std::string const& seconds, fs::path const& shot) const {
    std::vector<std::string> args = {"--size", "64x64", "--time", seconds};
    if (mode == "snapshot") args.insert(args.end(), {"--snapshot", shot.string()});
    args.push_back((folder_ / "midi.wrl").string());
    return args;
  }

  fs::path folder_;
};

TEST_F(MidiClipWorldTest, EachNoteSoundsAtItsTimeAndTheLastOneWholeWithItsRelease) {
  for (std::string const mode : {"snapshot", "console"}) {
    SCOPED_TRACE(mode);
    fs::path const recording = folder_ / (mode + ".wav");
    HalvornRun const run = runHalvorn(runOf(mode, "3.5", folder_ / "shot.png"),
                                      {"HALVORN_AUDIO=wav:" + recording.string(), "HALVORN_DISPLAY=headless"});
    ASSERT_EQ(run.status, 0) << run.log;
    Recording const heard = Recording::read(recording.string());
    ASSERT_EQ(heard.frames(), frameOf(3.5));
    // Nothing before the start; the first note from its sample on (the flute's attack rises
    // within a few milliseconds).
    EXPECT_LE(peakOf(heard, 0, frameOf(kStart), 0), 2) << "sound before the clip's start";
    size_t const onset = [&] {
      size_t at = frameOf(kStart - 0.1);
      while (at < heard.frames() && std::abs(heard.at(at, 0)) <= 8) ++at;
      return at;
    }();
    EXPECT_GE(double(onset) / Recording::kRate, kStart) << "the clip began early";
    EXPECT_LE(double(onset) / Recording::kRate, kStart + 0.01) << "the clip began late";
    // Each note, in windows of 50 ms within it: its own pitch, far above the others'.
    for (Note const& note : kNotes) {
      for (double at = note.from + 0.02; at + 0.05 <= note.to - 0.01 + 1e-9; at += 0.05) {
        size_t const from = frameOf(kStart + at);
        double const own = toneLevel(heard, from, frameOf(0.05), note.frequency, 0);
        EXPECT_GT(own, 300) << note.frequency << " Hz at " << at << " s into the clip";
        for (Note const& other : kNotes) {
          if (&other == &note) continue;
          EXPECT_LT(toneLevel(heard, from, frameOf(0.05), other.frequency, 0), own / 4)
              << other.frequency << " Hz heard in " << note.frequency << " Hz's time";
        }
      }
    }
    // The last note dies away after its end, not at it: its release is heard.
    Note const& last = kNotes[std::size(kNotes) - 1];
    EXPECT_GT(toneLevel(heard, frameOf(kStart + last.to), frameOf(0.05), last.frequency, 0), 100)
        << "the last note's release was cut";
    EXPECT_LE(peakOf(heard, frameOf(kStart + last.to + 1.0), frameOf(0.5), 0), 8) << "sound long after the clip";
  }
}

// Runs of lengths from 0.5 s to 3.7 s, six at a time, half snapshots and half console runs:
// each recording holds exactly the run's world time, the clip's sound in it.
TEST_F(MidiClipWorldTest, ThirtyMidiOnlyRecordingsAreEachExactlyTheirTimeLong) {
  for (int batch = 0; batch < 5; ++batch) {
    std::vector<std::vector<std::string>> runs;
    std::vector<std::vector<std::string>> environments;
    std::vector<double> lengths;
    std::vector<fs::path> recordings;
    for (int i = 0; i < 6; ++i) {
      int const n = 6 * batch + i;
      char seconds[32];
      // Hundredths of a second: whole frames of the recording.
      std::snprintf(seconds, sizeof seconds, "%.2f", 0.5 + 0.11 * n);
      fs::path const recording = folder_ / ("run" + std::to_string(n) + ".wav");
      runs.push_back(runOf(n % 2 ? "console" : "snapshot", seconds, folder_ / ("run" + std::to_string(n) + ".png")));
      environments.push_back({"HALVORN_AUDIO=wav:" + recording.string()});
      lengths.push_back(std::stod(seconds));
      recordings.push_back(recording);
    }
    std::vector<HalvornRun> const results =
        runHalvornTogether(runs, folder_.string(), {"HALVORN_DISPLAY=headless"}, environments);
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("a run of " + runs[i][3] + " s");
      ASSERT_EQ(results[i].status, 0) << results[i].log;
      Recording const heard = Recording::read(recordings[i].string());
      EXPECT_EQ(heard.frames(), frameOf(lengths[i]));
      if (lengths[i] > kStart + 0.3) {
        EXPECT_GT(toneLevel(heard, frameOf(kStart + 0.05), frameOf(0.15), kNotes[0].frequency, 0), 300)
            << "the clip was not heard";
      }
    }
  }
}

}  // namespace
