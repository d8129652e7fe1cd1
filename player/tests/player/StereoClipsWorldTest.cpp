// Stereo clips at 11,025 Hz, 8 and 16 bit, with a tone on one side only, as the player
// command plays them into a HALVORN_AUDIO=wav:FILE recording, in a snapshot, a console run
// and a window (under this test's X server). Each lasts longer than the device's ring holds,
// so that the ring comes round several times in it: in every quarter of a second of the
// recording the tone is on its own side and the other side is silent.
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

constexpr int kRate = 11025;
constexpr double kLength = 2.6;
constexpr double kFirst = 0.5;
constexpr double kGap = 0.6;
constexpr double kWindow = 0.25;
constexpr double kTone = 440;

struct Row {
  int bits;
  int side;  // 0 left, 1 right
};

Row const kRows[] = {{16, 0}, {8, 0}, {16, 1}, {8, 1}};

double startOf(size_t row) { return kFirst + double(row) * (kLength + kGap); }

size_t frameOf(double seconds) { return size_t(std::llround(seconds * Recording::kRate)); }

class StereoClipsWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::vector<PlannedClip> clips;
    for (size_t i = 0; i < std::size(kRows); ++i)
      clips.push_back({toneClip(kRate, 2, kLength, kTone, 1 << kRows[i].side), kRows[i].bits, "", startOf(i)});
    clipsWorld(folder_ / "stereo.wrl", clips);
  }

  // Runs the world in a mode and checks every quarter of a second of every clip.
  void playAndCheck(std::string const& mode, std::vector<std::string> args, std::vector<std::string> environment,
                    bool knownStart) {
    fs::path const recording = folder_ / (mode + ".wav");
    environment.push_back("HALVORN_AUDIO=wav:" + recording.string());
    double const length = startOf(std::size(kRows)) + (knownStart ? 0.0 : 2.0);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", length);
    args.insert(args.begin(), {"--size", "160x120", "--time", seconds});
    args.push_back((folder_ / "stereo.wrl").string());
    HalvornRun const run = runHalvorn(args, environment);
    ASSERT_EQ(run.status, 0) << mode << "\n" << run.log;
    Recording const heard = Recording::read(recording.string());
    // Where each clip begins: on the player's clock at its time to the sample; in real time
    // where its first sound is found (each may start up to the start-up latency late).
    std::vector<double> starts;
    for (size_t i = 0; i < std::size(kRows); ++i) {
      if (knownStart) {
        starts.push_back(startOf(i));
        continue;
      }
      double const from = i == 0 ? 0.0 : starts.back() + kLength + 0.1;
      size_t const first = heard.soundFrom(frameOf(from));
      ASSERT_LT(first, heard.frames()) << mode << ": clip " << i << " was not heard";
      starts.push_back(double(first) / Recording::kRate);
      // A busy machine may start a window's clip late: its side, not its time, is checked here.
      if (i > 0) {
        EXPECT_NEAR(starts[i] - starts[i - 1], startOf(i) - startOf(i - 1), 0.5) << mode << ": clip " << i;
      }
    }
    for (size_t i = 0; i < std::size(kRows); ++i) {
      int const side = kRows[i].side;
      std::string const what = mode + ": clip " + std::to_string(i) + " (" + std::to_string(kRows[i].bits) +
                               " bit, " + (side == 0 ? "left" : "right") + ")";
      int windows = 0;
      for (double at = starts[i]; at + kWindow <= starts[i] + kLength + 1e-9; at += kWindow, ++windows) {
        size_t const begin = frameOf(at);
        size_t const count = frameOf(kWindow);
        ASSERT_LE(begin + count, heard.frames()) << what << ": the recording ends at "
                                                 << double(heard.frames()) / Recording::kRate << " s";
        double const own = toneLevel(heard, begin, count, kTone, side);
        EXPECT_GT(own, 4000) << what << ": no tone on its side in the window from " << at << " s";
        EXPECT_EQ(peakOf(heard, begin, count, 1 - side), 0)
            << what << ": sound on the other side in the window from " << at << " s";
      }
      EXPECT_GE(windows, 10) << what;
      // Silence, on both sides, until the next clip.
      size_t const after = frameOf(starts[i] + kLength) + 2;
      size_t const until = i + 1 < starts.size() ? frameOf(starts[i + 1]) : heard.frames();
      EXPECT_GE(heard.soundFrom(after), until) << what << ": sound after its end";
    }
  }

  ScratchFolder folder_{"halvorn_stereo_clips"};
};

TEST_F(StereoClipsWorldTest, ASnapshotRunKeepsEachClipOnItsSide) {
  playAndCheck("snapshot", {"--snapshot", (folder_ / "shot.png").string()}, {}, true);
}

TEST_F(StereoClipsWorldTest, AConsoleRunKeepsEachClipOnItsSide) {
  playAndCheck("console", {}, {"HALVORN_DISPLAY=headless"}, true);
}

TEST_F(StereoClipsWorldTest, AWindowRunKeepsEachClipOnItsSideInRealTime) {
  playAndCheck("window", {}, {"HALVORN_DISPLAY=x11"}, false);
}

}  // namespace
