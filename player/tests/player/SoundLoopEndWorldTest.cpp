// A looping clip short enough for the device to loop it by itself, told to stop looping in
// the middle of a round, as the player command plays it into a HALVORN_AUDIO=wav:FILE
// recording: the round under way plays to its end, then the clip's isActive goes FALSE,
// which starts a second clip a moment later. Both are found in the recording, the second
// soon after the first ended.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ClipRecording.h"
#include "HalvornRun.h"

namespace {

namespace fs = std::filesystem;

// World times from the Script's first event, which makes the clip loop (from a start long
// past it would sound at once) and starts it ahead: the loop's start and when it is told to
// stop looping (in its second round, which is its last).
constexpr double kStart = 0.5;
constexpr double kUnloop = 2.2;
constexpr double kRound = 1.0;
// The player's start-up latency; how soon the end must be told: before another round
// would have ended (the renderer's passes see it, not always at the next step).
constexpr double kLatency = 0.1;
constexpr double kTold = kRound;
// The marker is started this long after the end is told: apart from the loop's last sound.
constexpr double kMarkerAfter = 0.25;

class SoundLoopEndWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_sound_loop_end_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    loop_ = noiseClip(22050, 1, kRound, 7);
    marker_ = noiseClip(44100, 2, 0.5, 8);
    writeWave((folder_ / "loop.wav").string(), loop_);
    writeWave((folder_ / "marker.wav").string(), marker_);
    std::ostringstream world;
    world << "#VRML V2.0 utf8\nViewpoint { position 0 0 0.5 }\n"
          << "Sound { source DEF L AudioClip { url \"loop.wav\" } spatialize FALSE"
          << " minFront 100 minBack 100 maxFront 200 maxBack 200 }\n"
          << "Sound { source DEF M AudioClip { url \"marker.wav\" } spatialize FALSE"
          << " minFront 100 minBack 100 maxFront 200 maxBack 200 }\n"
          << "DEF Clock TimeSensor { loop TRUE cycleInterval 1000 }\n"
          << "DEF S Script {\n  eventIn SFTime tick\n  eventIn SFBool active\n"
          << "  eventOut SFTime loopStart\n  eventOut SFBool loopOn\n  eventOut SFTime markerStart\n"
          << "  field SFTime origin -1\n  field SFBool unlooped FALSE\n  field SFBool heard FALSE\n"
          << "  url \"javascript:\n"
          << "    function tick(t) {\n"
          << "      if (origin < 0) { origin = t; loopOn = true; loopStart = t + " << kStart << "; return; }\n"
          << "      if (!unlooped && t >= origin + " << kUnloop << ") { unlooped = true; loopOn = false; }\n"
          << "    }\n"
          << "    function active(on, t) {\n"
          << "      if (on) heard = true; else if (heard && unlooped) markerStart = t + " << kMarkerAfter << ";\n"
          << "    }\"\n}\n"
          << "ROUTE Clock.time TO S.tick\nROUTE S.loopStart TO L.set_startTime\nROUTE S.loopOn TO L.set_loop\n"
          << "ROUTE L.isActive TO S.active\nROUTE S.markerStart TO M.set_startTime\n";
    std::ofstream(folder_ / "loop.wrl") << world.str();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  Clip loop_;
  Clip marker_;
};

size_t frameOf(double seconds) { return size_t(std::llround(seconds * Recording::kRate)); }

TEST_F(SoundLoopEndWorldTest, TheRoundUnderWayEndsTheClipAndItsEndIsTold) {
  fs::path const recording = folder_ / "snapshot.wav";
  HalvornRun const run = runHalvorn({"--size", "160x120", "--time", "4", "--snapshot", (folder_ / "shot.png").string(),
                                     (folder_ / "loop.wrl").string()},
                                    {"HALVORN_AUDIO=wav:" + recording.string()});
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("errors: 0, warnings: 0"), std::string::npos) << run.log;
  Recording const heard = Recording::read(recording.string());
  ASSERT_GT(heard.frames(), frameOf(3.5)) << "the recording is short";

  // Two whole rounds: the one under way when the loop was turned off ends the clip.
  ClipMatch const looped = findClip(heard, loop_, frameOf(kStart - 0.25), true, frameOf(2 * kRound));
  ASSERT_GE(looped.matched, frameOf(2 * kRound) - 2) << "the loop: " << looped.problem;
  double const ended = double(looped.start + looped.matched) / Recording::kRate;
  EXPECT_NEAR(ended, kStart + 2 * kRound, kLatency) << "the loop ended elsewhere than at the end of its round";

  // Its end, told by isActive, starts the marker clip a little after it.
  ClipMatch const marker = findClip(heard, marker_, looped.start + looped.matched + 2, false, 0);
  ASSERT_TRUE(marker.found) << "the clip's end was never told: " << marker.problem;
  double const late = double(marker.start) / Recording::kRate - kMarkerAfter - ended;
  EXPECT_GE(late, -kLatency);
  EXPECT_LE(late, kTold) << "the clip's end was told late";
}

}  // namespace
