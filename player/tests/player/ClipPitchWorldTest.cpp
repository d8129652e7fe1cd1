// AudioClips with a pitch as the player command plays them into a HALVORN_AUDIO=wav:FILE
// recording: a tone clip played at pitch p sounds at p times its frequency, for its length
// divided by p, and is silent after that.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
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

constexpr double kTone = 440;
constexpr double kLength = 1.0;

struct Row {
  int rate;
  int channels;
  double pitch;
};

Row const kRows[] = {{44100, 1, 2.0}, {22050, 2, 2.0}, {48000, 2, 0.5}, {44100, 1, 1.5}};

// When each clip starts: a second of silence between them.
double startOf(size_t row) {
  double at = 0.5;
  for (size_t i = 0; i < row; ++i) at += kLength / kRows[i].pitch + 1.0;
  return at;
}

size_t frameOf(double seconds) { return size_t(std::llround(seconds * Recording::kRate)); }

class ClipPitchWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::vector<PlannedClip> clips;
    for (size_t i = 0; i < std::size(kRows); ++i) {
      std::ostringstream pitch;
      pitch << "pitch " << kRows[i].pitch;
      clips.push_back({toneClip(kRows[i].rate, kRows[i].channels, kLength, kTone, (1 << kRows[i].channels) - 1), 16,
                       pitch.str(), startOf(i)});
    }
    clipsWorld(folder_ / "pitch.wrl", clips);
  }

  ScratchFolder folder_{"halvorn_clip_pitch"};
};

TEST_F(ClipPitchWorldTest, EachClipSoundsAtItsPitchTimesItsFrequencyForItsLengthOverItsPitch) {
  for (std::string const mode : {"snapshot", "console"}) {
    SCOPED_TRACE(mode);
    fs::path const recording = folder_ / (mode + ".wav");
    double const length = startOf(std::size(kRows));
    std::vector<std::string> args = {"--size", "64x64", "--time", std::to_string(length)};
    if (mode == "snapshot") args.insert(args.end(), {"--snapshot", (folder_ / "shot.png").string()});
    args.push_back((folder_ / "pitch.wrl").string());
    HalvornRun const run = runHalvorn(args, {"HALVORN_AUDIO=wav:" + recording.string(), "HALVORN_DISPLAY=headless"});
    ASSERT_EQ(run.status, 0) << run.log;
    Recording const heard = Recording::read(recording.string());
    ASSERT_EQ(heard.frames(), frameOf(length));
    for (size_t i = 0; i < std::size(kRows); ++i) {
      Row const& row = kRows[i];
      std::string const what = "clip " + std::to_string(i) + " (" + std::to_string(row.rate) + " Hz, pitch " +
                               std::to_string(row.pitch).substr(0, 3) + ")";
      double const played = kLength / row.pitch;
      double const heardTone = kTone * row.pitch;
      // The tone's first sample is 0: its sound shows from the next.
      size_t const began = heard.soundFrom(frameOf(startOf(i) - 0.5));
      EXPECT_GE(began, frameOf(startOf(i))) << what << " began early";
      EXPECT_LE(began, frameOf(startOf(i)) + 1) << what << " began late";
      // Windows of 50 ms within what it plays: the tone at its pitch, nothing at its own.
      for (double at = 0.01; at + 0.05 <= played - 0.01; at += 0.05) {
        size_t const from = frameOf(startOf(i) + at);
        double const level = toneLevel(heard, from, frameOf(0.05), heardTone, 0);
        EXPECT_GT(level, 6000) << what << ": no " << heardTone << " Hz at " << at << " s";
        EXPECT_LT(toneLevel(heard, from, frameOf(0.05), kTone, 0), level / 20) << what << ": " << kTone << " Hz at " << at << " s";
      }
      // Then silence until the next clip.
      size_t const end = frameOf(startOf(i) + played);
      size_t const next = i + 1 < std::size(kRows) ? frameOf(startOf(i + 1)) : heard.frames();
      EXPECT_GE(heard.soundFrom(end + 2), next) << what << " sounded past its length over its pitch";
      EXPECT_GT(peakOf(heard, end - frameOf(0.01), frameOf(0.01), 0), 4000) << what << " ended early";
    }
  }
}

}  // namespace
