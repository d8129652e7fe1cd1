// Worlds with one bad size each, run by the player as the snapshot command runs them: each
// fault is told once, in words that name what is wrong, and counted once in the closing
// line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PlayerInProcess.h"

namespace {

namespace fs = std::filesystem;

// Counts matches that do not overlap, as each search resumes behind the last match: "aa" is found
// twice in "aaaa". The part must not be empty, or the search would not advance.
size_t occurrences(std::string const& text, std::string const& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// One world and what its run must log; what names the case in a failure.
struct Case {
  char const* what;
  char const* shape;
  // Each said exactly once.
  std::vector<char const*> told;
  // Never said.
  std::vector<char const*> untold;
  // The closing totals catch a fault that is counted twice although its message appears once.
  char const* summary;
};

// The untold texts belong to other checks that the same bad value could also trip, such as a
// missing-heights message for a grid whose dimensions are already illegal. The image 46340 x 46340
// has 2147395600 pixels, just below the 32-bit signed limit of 2147483647, so it must be refused
// for its size and not through an overflow.
std::vector<Case> const kCases = {
    {"five components", "Shape { appearance Appearance { texture PixelTexture { image 1 1 5 0xFF } } geometry Box { } }",
     {"SFImage 1 x 1 x 5 has 5 components per pixel, not 1 to 4; the value is ignored"},
     {"larger than the largest image"},
     "errors: 1, warnings: 0"},
    {"negative components",
     "Shape { appearance Appearance { texture PixelTexture { image 1 1 -2 0xFF } } geometry Box { } }",
     {"SFImage 1 x 1 x -2 has -2 components per pixel, not 1 to 4; the value is ignored"},
     {"declares 0 pixels"},
     "errors: 1, warnings: 0"},
    {"negative width and height",
     "Shape { appearance Appearance { texture PixelTexture { image -1 -1 3 } } geometry Box { } }",
     {"SFImage -1 x -1 x 3 has a negative size; the value is ignored"},
     {},
     "errors: 1, warnings: 0"},
    {"negative height only",
     "Shape { appearance Appearance { texture PixelTexture { image 2 -3 1 0x10 0x20 } } geometry Box { } }",
     {"SFImage 2 x -3 x 1 has a negative size; the value is ignored"},
     {"extra pixels"},
     "errors: 1, warnings: 0"},
    {"too large", "Shape { appearance Appearance { texture PixelTexture { image 46340 46340 1 } } geometry Box { } }",
     {"SFImage 46340 x 46340 x 1 is larger than the largest image the player takes"},
     {},
     "errors: 1, warnings: 0"},
    {"negative grid dimensions", "Shape { geometry ElevationGrid { xDimension -5 zDimension -5 } }",
     {"ElevationGrid has illegal dimensions (-5 x -5)"},
     {"too few height values"},
     "errors: 0, warnings: 1"},
    {"a grid of one point", "Shape { geometry ElevationGrid { xDimension 1 zDimension 1 } }",
     {"ElevationGrid has illegal dimensions (1 x 1)"},
     {"too few height values"},
     "errors: 0, warnings: 1"},
    {"too few heights", "Shape { geometry ElevationGrid { xDimension 2 zDimension 2 height [ 0 0 0 ] } }",
     {"ElevationGrid has too few height values for dimensions 2, 2"},
     {"illegal dimensions"},
     "errors: 0, warnings: 1"},
};

TEST(BadSizeMessages, EachFaultIsToldOnceAndSaysWhatIsWrong) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  fs::path const folder = fs::path(::testing::TempDir()) / ("halvorn_bad_sizes_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::path const world = folder / "world.wrl";
  fs::path const shot = folder / "shot.png";
  for (Case const& c : kCases) {
    SCOPED_TRACE(c.what);
    // The unnamed stream closes at the end of this statement, so the world is complete on disk
    // before the player opens it. Each case overwrites the one before.
    std::ofstream(world) << "#VRML V2.0 utf8\n" << c.shape << "\n";
    PlayerRun const run = playInProcess({"--size", "32x32", "--time", "0", "--snapshot", shot.c_str(), world.c_str()});
    for (char const* line : c.told) EXPECT_EQ(occurrences(run.log, line), 1u) << line << "\n" << run.log;
    for (char const* line : c.untold) EXPECT_EQ(occurrences(run.log, line), 0u) << line << "\n" << run.log;
    EXPECT_EQ(occurrences(run.log, c.summary), 1u) << run.log;
  }
  // The checks in the loop are expectations, which let the test go on, so a failed one does not
  // skip this removal.
  fs::remove_all(folder);
}

}  // namespace
