// Walking in a world built on its side: the Viewpoint lies in a Transform turned a quarter
// turn about x, with the floor below it in the same Transform. Gravity pulls along the
// Viewpoint's own down: from the first steps on, the snapshots show the floor below and the
// block ahead, and the eye comes to rest at the avatar's height (4 m), level with the top
// of the 4 m block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "HalvornRun.h"
#include "PngImage.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

uint32_t at(PngImage const& image, int x, int y) {
  return image.pixels[static_cast<size_t>(y) * image.width + static_cast<size_t>(x)] & 0xFFFFFFu;
}
int red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
int green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int blue(uint32_t c) { return static_cast<int>(c & 0xFF); }
bool isFloor(uint32_t c) { return green(c) > red(c) + 40 && green(c) > blue(c) + 40; }
bool isBlock(uint32_t c) { return red(c) > green(c) + 60 && red(c) > blue(c) + 60; }
bool isSky(uint32_t c) { return red(c) < 16 && green(c) < 16 && blue(c) < 16; }

// The first row, from the top, of a column that passes the test; -1 when none does.
template <typename Test>
int firstRow(PngImage const& image, int x, Test test) {
  for (int y = 0; y < kHeight; ++y)
    if (test(at(image, x, y))) return y;
  return -1;
}

// The row at which a point drop metres below the eye and distance metres ahead is seen
// through the 45 degree field of view: level with the eye is the middle row.
double rowOf(double drop, double distance) {
  double const rowsPerUnit = (kHeight / 2.0) / std::tan(0.785398 / 2.0);
  return kHeight / 2.0 + drop / distance * rowsPerUnit;
}

// The world's snapshot at seconds of world time; empty (the test has failed) when there is
// none of the size asked.
PngImage snapshot(ScratchFolder const& folder, char const* seconds) {
  fs::path const shot = folder / (std::string(seconds) + ".png");
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/walk_turned_viewpoint.wrl";
  HalvornRun const run = runHalvorn({"--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--time",
                                     seconds, "--snapshot", shot.string(), world});
  EXPECT_EQ(run.status, 0) << run.log;
  PngImage image;
  std::string error;
  EXPECT_TRUE(PngImage::read(shot.string(), image, error)) << error;
  if (image.width != kWidth || image.height != kHeight) {
    ADD_FAILURE() << "the picture is " << image.width << "x" << image.height;
    image = PngImage{};
  }
  return image;
}

}  // namespace

TEST(TurnedViewpointWalkTest, TheEyeFallsAlongItsOwnDownOntoTheFloorAndStandsAtTheAvatarHeight) {
  ScratchFolder const folder("halvorn_turned_walk");
  struct Moment {
    char const* seconds;
    double lowest;  // the eye's height above the floor: at least, and at most
    double highest;
  };
  // Still near the Viewpoint's 8 m (gravity has barely begun), then at rest at 4 m.
  Moment const moments[] = {{"0", 7.5, 8.0}, {"0.1", 7.0, 8.0}, {"1", 3.9, 4.1}};
  for (Moment const& moment : moments) {
    SCOPED_TRACE(std::string("at ") + moment.seconds + " s");
    PngImage const image = snapshot(folder, moment.seconds);
    if (image.pixels.empty()) continue;
    // Sky above, floor below at both sides of the block.
    EXPECT_TRUE(isSky(at(image, 10, 5)));
    EXPECT_TRUE(isFloor(at(image, 10, kHeight - 5)));
    EXPECT_TRUE(isFloor(at(image, kWidth - 10, kHeight - 5)));
    // The block straight ahead: the top of its front (4 m high, 14.5 m ahead) where the
    // eye's height puts it.
    int const top = firstRow(image, kWidth / 2, isBlock);
    ASSERT_GE(top, 0) << "no block ahead";
    EXPECT_GE(top, std::floor(rowOf(moment.lowest - 4.0, 14.5)) - 2);
    EXPECT_LE(top, std::ceil(rowOf(moment.highest - 4.0, 14.5)) + 2);
    // The far edge of the floor, 42 m ahead, is the floor's first row beside the block.
    int const horizon = firstRow(image, 10, isFloor);
    EXPECT_GE(horizon, std::floor(rowOf(moment.lowest, 42.0)) - 2);
    EXPECT_LE(horizon, std::ceil(rowOf(moment.highest, 42.0)) + 2);
  }
}
