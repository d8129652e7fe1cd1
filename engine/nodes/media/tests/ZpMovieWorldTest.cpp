// The movie world drawn by the player in this process as the snapshot command draws it: the
// movie's picture due at the snapshot's time is the one shown, whatever the decoder's
// threads did meanwhile, and the pictures match the world's golden ones.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "GoldenFrame.h"
#include "PlayerInProcess.h"
#include "PngImage.h"

namespace {

namespace fs = std::filesystem;

uint32_t pixel(PngImage const& picture, int x, int y) {
  return picture.pixels[static_cast<size_t>(y) * picture.width + static_cast<size_t>(x)] & 0xFFFFFFu;
}

// The movie's colours come through its decoder's colour conversion: a few steps off.
::testing::AssertionResult near(uint32_t actual, uint32_t wanted) {
  for (int shift : {0, 8, 16}) {
    int const a = int((actual >> shift) & 0xFFu);
    int const w = int((wanted >> shift) & 0xFFu);
    if (a - w > 8 || w - a > 8)
      return ::testing::AssertionFailure() << std::hex << actual << " is not near " << wanted;
  }
  return ::testing::AssertionSuccess();
}

TEST(MovieWorld, EachSnapshotShowsThePictureDueAtItsTime) {
  struct Case {
    char const* time;
    uint32_t colour;  // 0x00RRGGBB of the movie's box
    bool golden;
  };
  Case const cases[] = {
      {"0.25", 0xFF0000, true}, {"0.75", 0x0000FF, false}, {"1.25", 0x00FF00, true}, {"1.75", 0xFFFF00, false}};
  fs::path const world = fs::path(HALVORN_TEST_WORLDS_DIR) / "good" / "movie.wrl";
  fs::path const folder = fs::path(::testing::TempDir()) / ("halvorn_movie_world_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.time);
    fs::path const shot = folder / "movie.png";
    PlayerRun const run =
        playInProcess({"--size", "320x240", "--time", c.time, "--snapshot", shot.c_str(), world.c_str()});
    ASSERT_EQ(run.status, 0) << run.log;
    PngImage picture;
    std::string error;
    ASSERT_TRUE(PngImage::read(shot.string(), picture, error)) << error;
    // The middle of the movie's box, lit head on: the movie's colour itself.
    EXPECT_TRUE(near(pixel(picture, 95, 120), c.colour));
    if (c.golden)
      EXPECT_TRUE(GoldenFrame::matches(std::string(HALVORN_SOURCE_DIR) + "/tests/worlds/golden",
                                       std::string("movie@") + c.time, picture));
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
