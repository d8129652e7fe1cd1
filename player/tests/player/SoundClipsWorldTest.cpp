// Clips of noise as the player command plays them into a HALVORN_AUDIO=wav:FILE recording,
// in each of its modes: a snapshot and a console run on the player's own clock, and a window
// (under this test's X server) in real time. One world plays a table of clips one after
// another, 1 s and 3 s long, mono and stereo, at 22050, 44100 and 48000 Hz, looping for half
// a round more than once or not, each started either by an event at its start time or ahead
// of time, at times between the clock's steps; and a world of more short clips than the
// players have threads. In the recording each is found whole, sample for sample as the device
// mixes it, from the sample of its start on the player's clock (at most the start-up latency
// after it in real time), and followed by silence: no gap, no repeat, no sound cut off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ClipRecording.h"
#include "HalvornRun.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// The player's documented start-up latency: how late a clip may begin to sound.
constexpr double kLatency = 0.1;
// How late, in real time, a clip an event starts may begin: it is decoded only from its
// start, so its first sound waits for the decoder's, the renderer's and the device's threads
// to get a processor in turn. On a machine kept busy on every core (load average 30 to 40 on
// 8 cores) that chain alone came to 0.36 s; a clip started ahead is queued half a second
// before its time and keeps to the start-up latency however busy the machine.
constexpr double kEventLatest = 0.5;
// World time before the first clip starts, and between one clip's end and the next start.
// The steps of the player's own clock (snapshot and console runs).
constexpr double kStep = 1.0 / 12.0;
constexpr double kLead = 1.53;
constexpr double kGap = 0.51;

struct Row {
  int rate;
  int channels;
  double seconds;
  bool loop;    // plays one and a half rounds, then stops
  bool future;  // its startTime is set ahead of time; else an event at its start sets it
};

// Every rate, channel count, length, loop and way of starting, in nine clips.
Row const kRows[] = {
    {44100, 2, 1, false, false}, {44100, 2, 3, true, true},   {48000, 2, 1, true, false},
    {48000, 2, 3, false, true},  {22050, 1, 1, false, true},  {22050, 1, 3, true, false},
    {44100, 1, 3, false, false}, {48000, 1, 1, true, true},   {22050, 2, 3, false, false},
};

double playing(Row const& row) { return row.loop ? 1.5 * row.seconds : row.seconds; }

// More clips than the machine has cores, so more players than threads to run them: short
// clips of every rate, in turn.
std::vector<Row> manyRows() {
  std::vector<Row> rows;
  int const rates[] = {22050, 44100, 48000};
  for (int i = 0; i < 40; ++i) rows.push_back({rates[i % 3], 1 + i % 2, 0.5, false, i % 4 != 0});
  return rows;
}

class SoundClipsWorldTest : public ::testing::Test {
protected:
  // The clips of rows and the world that plays them.
  void prepare(std::vector<Row> rows) {
    rows_ = std::move(rows);
    double at = kLead;
    for (size_t i = 0; i < rows_.size(); ++i) {
      Row const& row = rows_[i];
      clips_.push_back(noiseClip(row.rate, row.channels, row.seconds, uint32_t(i + 1)));
      writeWave((folder_ / ("clip" + std::to_string(i) + ".wav")).string(), clips_.back());
      starts_.push_back(at);
      at += playing(row) + kGap;
    }
    length_ = at;
    writeWorld();
  }

  // Each clip heard from where the viewer stands, unplaced; a Script that, at the world's
  // first time event, sets the loops, the stop times and the starts: ahead of time, or as
  // the start time of a TimeSensor whose cycleTime becomes the clip's startTime then.
  void writeWorld() {
    std::ostringstream world;
    world << "#VRML V2.0 utf8\nViewpoint { position 0 0 0.5 }\n";
    std::ostringstream fields;
    std::ostringstream body;
    std::ostringstream routes;
    for (size_t i = 0; i < rows_.size(); ++i) {
      Row const& row = rows_[i];
      std::string const n = std::to_string(i);
      world << "Sound { source DEF C" << n << " AudioClip { url \"clip" << n
            << ".wav\" } spatialize FALSE minFront 100 minBack 100 maxFront 200 maxBack 200 }\n";
      fields << "  eventOut SFTime start" << n << "\n";
      body << "start" << n << " = t + " << starts_[i] << "; ";
      if (row.loop) {
        // A clip that does not loop plays to its end. One that loops is told so as it starts:
        // looping from a start long past, it would sound at once.
        fields << "  eventOut SFTime stop" << n << "\n";
        body << "stop" << n << " = t + " << starts_[i] + playing(row) << "; ";
        routes << "ROUTE S.stop" << n << " TO C" << n << ".set_stopTime\n";
      }
      if (row.future) {
        if (row.loop) {
          fields << "  eventOut SFBool loop" << n << "\n";
          body << "loop" << n << " = true; ";
          routes << "ROUTE S.loop" << n << " TO C" << n << ".set_loop\n";
        }
        routes << "ROUTE S.start" << n << " TO C" << n << ".set_startTime\n";
      } else {
        world << "DEF T" << n << " TimeSensor { cycleInterval 1000 }\n";
        routes << "ROUTE S.start" << n << " TO T" << n << ".set_startTime\n"
               << "ROUTE T" << n << ".cycleTime TO C" << n << ".set_startTime\n";
        if (row.loop) routes << "ROUTE T" << n << ".isActive TO C" << n << ".set_loop\n";
      }
    }
    world << "DEF Clock TimeSensor { loop TRUE cycleInterval 1000 }\n"
          << "DEF S Script {\n  eventIn SFTime go\n  field SFBool done FALSE\n"
          << fields.str() << "  url \"javascript: function go(t) { if (done) return; done = true; " << body.str()
          << "}\"\n}\nROUTE Clock.time TO S.go\n"
          << routes.str();
    std::ofstream(folder_ / "clips.wrl") << world.str();
  }

  // Runs the world in a mode and checks every clip in what it recorded.
  void playAndCheck(std::string const& mode, std::vector<std::string> args, std::vector<std::string> environment,
                    bool knownStart) {
    fs::path const recording = folder_ / (mode + ".wav");
    environment.push_back("HALVORN_AUDIO=wav:" + recording.string());
    char seconds[32];
    // A window's time counts from its start, the world's load included.
    std::snprintf(seconds, sizeof seconds, "%.2f", length_ + (knownStart ? 0.5 : 2.5));
    args.insert(args.begin(), {"--size", "160x120", "--time", seconds});
    args.push_back((folder_ / "clips.wrl").string());
    HalvornRun const run = runHalvorn(args, environment);
    ASSERT_EQ(run.status, 0) << mode << "\n" << run.log;
    EXPECT_NE(run.log.find("errors: 0, warnings: 0"), std::string::npos) << mode << "\n" << run.log;
    Recording const heard = Recording::read(recording.string());
    ASSERT_GT(heard.frames(), 0u) << mode << ": nothing was recorded";

    auto const frameOf = [](double seconds) { return size_t(std::llround(seconds * Recording::kRate)); };
    // Where world time 0 (the Script's first event) is in the recording: its start, where the
    // clock is the player's own; in real time, where the first clip started ahead says (it
    // starts on its time, while a clip an event starts comes as late as the event's own
    // frame and its first sound's decoding make it).
    double base = 0.0;
    if (!knownStart) {
      size_t from = 0;
      for (size_t i = 0; i < rows_.size(); ++i) {
        size_t const sound = heard.soundFrom(from);
        ASSERT_LT(sound, heard.frames()) << mode << ": clip " << i << " was not heard";
        if (rows_[i].future) {
          base = double(sound) / Recording::kRate - starts_[i];
          break;
        }
        // Past the clip and its gap, as late as an event's clip may start.
        from = sound + frameOf(playing(rows_[i]) + 2 * kLatency);
      }
    }
    // Where the clip before ended: an event's clip may begin late enough for its end to pass
    // the next one's earliest start, and the next is looked for after it.
    size_t ended = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
      Row const& row = rows_[i];
      // A clip started by a TimeSensor's cycleTime starts at the step of the player's clock
      // that sent it, the first at or after the sensor's start.
      double const start = knownStart && !row.future ? std::ceil(starts_[i] / kStep - 1e-9) * kStep : starts_[i];
      double const due = base + start;
      // How late a clip may begin in real time: the start-up latency, or for one an event
      // starts, what its decoding after the event may take.
      double const latest = knownStart ? 1.5 / Recording::kRate : row.future ? kLatency : kEventLatest;
      size_t const from = std::max(due > 0.25 ? frameOf(due - 0.25) : 0, ended);
      // A looping clip stops at its stop time however late it began: it is matched as far
      // as it plays, which must reach the stop time (the frames of the clock's times may
      // round either way; in real time the stop as late as the latency) and not pass it.
      size_t const sound = heard.soundFrom(from);
      size_t const slack = knownStart ? 2 : frameOf(2 * kLatency);
      size_t const stop = frameOf(base + starts_[i] + playing(row));
      size_t const least = row.loop && stop > sound + slack ? stop - slack - sound : 0;
      ClipMatch const match = findClip(heard, clips_[i], from, row.loop, row.loop ? least + 2 * slack : 0);
      std::string const what = mode + ": clip " + std::to_string(i) + " (" + std::to_string(row.rate) + " Hz, " +
                               std::to_string(row.channels) + " channels, " + std::to_string(row.seconds).substr(0, 3) + " s" +
                               (row.loop ? ", looping" : "") + (row.future ? ", started ahead" : ", started now") + ")";
      if (row.loop)
        ASSERT_GE(match.matched, least) << what << ": " << match.problem;
      else
        ASSERT_TRUE(match.found) << what << ": " << match.problem;
      double const late = double(match.start) / Recording::kRate - due;
      EXPECT_GE(late, knownStart ? -1.5 / Recording::kRate : -kLatency) << what << " began early";
      // On the player's own clock the mix knows the sample of each start.
      EXPECT_LE(late, latest) << what << " began late";
      // Then silence, until the next clip is due.
      size_t const after = match.start + match.matched + 2;
      ended = after;
      size_t const next = i + 1 < rows_.size() ? frameOf(base + starts_[i + 1] - 0.25) : heard.frames();
      size_t const noise = heard.soundFrom(after);
      EXPECT_GE(noise, std::min(next, heard.frames()))
          << what << ": sound again " << double(noise - after) / Recording::kRate << " s after it ended";
    }
  }

  ScratchFolder folder_{"halvorn_sound_clips"};
  std::vector<Row> rows_;
  std::vector<Clip> clips_;
  std::vector<double> starts_;
  double length_ = 0.0;
};

TEST_F(SoundClipsWorldTest, ASnapshotRunRecordsEveryClipWholeAtItsTime) {
  prepare({std::begin(kRows), std::end(kRows)});
  playAndCheck("snapshot", {"--snapshot", (folder_ / "shot.png").string()}, {}, true);
}

TEST_F(SoundClipsWorldTest, AConsoleRunRecordsEveryClipWholeAtItsTime) {
  prepare({std::begin(kRows), std::end(kRows)});
  playAndCheck("console", {}, {"HALVORN_DISPLAY=headless"}, true);
}

TEST_F(SoundClipsWorldTest, AWindowRunRecordsEveryClipWholeInRealTime) {
  prepare({std::begin(kRows), std::end(kRows)});
  playAndCheck("window", {}, {"HALVORN_DISPLAY=x11"}, false);
}

// The players share a few threads: with more clips than those, each still plays whole at its
// time.
TEST_F(SoundClipsWorldTest, ASnapshotRunRecordsManyClipsEachWholeAtItsTime) {
  prepare(manyRows());
  playAndCheck("many", {"--snapshot", (folder_ / "shot.png").string()}, {}, true);
}

}  // namespace
