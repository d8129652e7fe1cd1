// The same world, size and --time give the same picture every run: worlds whose animation
// is started by a sensor in the world's first steps (a ProximitySensor the viewer starts
// in, a VisibilitySensor in view, a Collision node the avatar lands on) or is computed by a
// Script, snapshot twenty times at once, as on a loaded machine, with the rasterizer's
// default threads, one and eight.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GoldenFrame.h"
#include "HalvornRun.h"
#include "PngImage.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 20;

struct TimedWorld {
  char const* name;  // tests/worlds/good/NAME.wrl, golden NAME@SECONDS.png
  char const* seconds;
};

// At 2 s: within the 4 s runs the sensors start, and at a turned pose of the Script's shape.
TimedWorld const kWorlds[] = {
    {"proximity_start", "2"},
    {"visibility_start", "2"},
    {"script_animation", "2"},
    {"collide_time_start", "2"},
};

std::string bytesOf(fs::path const& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(SnapshotRepeatsTest, TwentySnapshotsTakenTogetherAreOneGoldenPicture) {
  ScratchFolder const folder("halvorn_repeats");
  fs::path const worlds = fs::path(HALVORN_TEST_WORLDS_DIR);
  // The first run of a configuration registers the player control; those after it only
  // read the registration.
  HalvornRun const first = runHalvorn({(worlds / "good" / "proximity_start.wrl").string()});
  ASSERT_EQ(first.status, 0) << first.log;
  for (TimedWorld const& world : kWorlds) {
    std::string const picture = std::string(world.name) + "@" + world.seconds;
    fs::path const file = worlds / "good" / (std::string(world.name) + ".wrl");
    for (std::string const threads : {"", "1", "8"}) {
      SCOPED_TRACE(picture + (threads.empty() ? "" : ", HALVORN_RASTER_THREADS " + threads));
      std::vector<std::vector<std::string>> runs;
      std::vector<fs::path> shots;
      for (int i = 0; i < kRuns; ++i) {
        shots.push_back(folder / (picture + "_" + threads + "_" + std::to_string(i) + ".png"));
        runs.push_back({"--size", "320x240", "--time", world.seconds, "--snapshot", shots.back().string(),
                        file.string()});
      }
      std::vector<std::string> environment;
      if (!threads.empty()) environment.push_back("HALVORN_RASTER_THREADS=" + threads);
      std::vector<HalvornRun> const results = runHalvornTogether(runs, folder.path().string(), environment);
      std::string const firstShot = bytesOf(shots[0]);
      ASSERT_FALSE(firstShot.empty()) << results[0].log;
      for (int i = 0; i < kRuns; ++i) {
        ASSERT_EQ(results[i].status, 0) << "run " << i << "\n" << results[i].log;
        EXPECT_TRUE(bytesOf(shots[i]) == firstShot) << "run " << i << " drew another picture than run 0";
      }
      PngImage frame;
      std::string error;
      ASSERT_TRUE(PngImage::read(shots[0].string(), frame, error)) << error;
      EXPECT_TRUE(GoldenFrame::matches((worlds / "golden").string(), picture, frame));
    }
  }
}
