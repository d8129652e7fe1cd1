// Every world of tests/worlds/good, found by listing the folder, drawn by the player command
// as a 320x240 snapshot and compared with its golden picture. A world NAME keeps NAME.png
// (at --time 0) and NAME@T.png (at --time T) in exactly one of the golden folders; a new
// world's pictures go to tests/worlds/golden when HALVORN_UPDATE_GOLDEN=1 makes them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GoldenFrame.h"
#include "HalvornRun.h"
#include "PngImage.h"

namespace {

namespace fs = std::filesystem;

// Where golden pictures of worlds live: tests/worlds/golden, which takes new ones, and the
// node folders' engine/nodes/<folder>/tests/golden.
std::vector<fs::path> goldenFolders() {
  fs::path const source(HALVORN_SOURCE_DIR);
  std::vector<fs::path> nodeFolders;
  for (fs::directory_entry const& entry : fs::directory_iterator(source / "engine/nodes"))
    if (fs::is_directory(entry.path() / "tests/golden")) nodeFolders.push_back(entry.path() / "tests/golden");
  std::sort(nodeFolders.begin(), nodeFolders.end());
  std::vector<fs::path> folders{source / "tests/worlds/golden"};
  folders.insert(folders.end(), nodeFolders.begin(), nodeFolders.end());
  return folders;
}

// Snapshots other than at --time 0 that every run checks, also before their golden exists.
std::map<std::string, std::set<std::string>> const kTimedSnapshots = {{"animation", {"2"}}};

// A world file's NAME: its file name without ".wrl", ".wrl.gz" or ".wrz".
std::string worldName(fs::path const& world) {
  std::string name = world.filename().string();
  for (char const* suffix : {".wrl.gz", ".wrz", ".wrl"}) {
    std::string const end(suffix);
    if (name.size() > end.size() && name.ends_with(end)) return name.substr(0, name.size() - end.size());
  }
  return "";
}

std::vector<fs::path> goodWorlds() {
  std::vector<fs::path> worlds;
  for (auto const& entry : fs::directory_iterator(fs::path(HALVORN_TEST_WORLDS_DIR) / "good"))
    if (entry.is_regular_file() && !worldName(entry.path()).empty()) worlds.push_back(entry.path());
  std::sort(worlds.begin(), worlds.end());
  return worlds;
}

// The times (as given to --time) of NAME@T.png pictures kept for a world, besides the fixed ones.
std::set<std::string> timesOf(std::string const& name) {
  std::set<std::string> times;
  auto const fixed = kTimedSnapshots.find(name);
  if (fixed != kTimedSnapshots.end()) times = fixed->second;
  std::string const prefix = name + "@";
  for (fs::path const& folder : goldenFolders()) {
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(folder, error)) {
      std::string const file = entry.path().filename().string();
      if (file.starts_with(prefix) && file.ends_with(".png") && file.size() > prefix.size() + 4)
        times.insert(file.substr(prefix.size(), file.size() - prefix.size() - 4));
    }
  }
  return times;
}

// The one folder that holds the golden picture; the default folder when none does (empty,
// with the reason, when several do).
fs::path goldenFolderOf(std::string const& picture, std::string& problem) {
  std::vector<fs::path> holding;
  for (fs::path const& folder : goldenFolders())
    if (fs::exists(folder / (picture + ".png"))) holding.push_back(folder);
  if (holding.size() > 1) {
    problem = picture + ".png is in more than one golden folder:";
    for (fs::path const& folder : holding) problem += " " + folder.string();
    return {};
  }
  return holding.empty() ? goldenFolders().front() : holding.front();
}

class GoldenWorldsTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_golden_worlds_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Draws the world at the time and compares it with the picture of that name.
  void check(fs::path const& world, std::string const& picture, std::string const& seconds) {
    SCOPED_TRACE(picture);
    std::string problem;
    fs::path const golden = goldenFolderOf(picture, problem);
    ASSERT_TRUE(problem.empty()) << problem;
    fs::path const shot = folder_ / (picture + ".png");
    HalvornRun const run = runHalvorn({"--size", "320x240", "--time", seconds, "--snapshot", shot.string(), world.string()});
    ASSERT_EQ(run.status, 0) << run.log;
    PngImage frame;
    std::string error;
    ASSERT_TRUE(PngImage::read(shot.string(), frame, error)) << error;
    ASSERT_EQ(frame.width, 320u);
    ASSERT_EQ(frame.height, 240u);
    EXPECT_TRUE(GoldenFrame::matches(golden.string(), picture, frame));
  }

  fs::path folder_;
};

TEST_F(GoldenWorldsTest, EveryGoodWorldMatchesItsGoldenPictures) {
  std::vector<fs::path> const worlds = goodWorlds();
  ASSERT_FALSE(worlds.empty());
  for (fs::path const& world : worlds) {
    std::string const name = worldName(world);
    check(world, name, "0");
    for (std::string const& seconds : timesOf(name)) check(world, name + "@" + seconds, seconds);
  }
}

// Worlds opened at a Viewpoint named after "#" keep NAME#VIEWPOINT.png.
TEST_F(GoldenWorldsTest, WorldsOpenedAtANamedViewpointMatchTheirPictures) {
  fs::path const good = fs::path(HALVORN_TEST_WORLDS_DIR) / "good";
  for (auto [name, viewpoint] : {std::pair{"viewpoints_turned", "Side"}, std::pair{"lod", "Middle"},
                                 std::pair{"lod", "Far"}, std::pair{"billboard", "Side"},
                                 std::pair{"dividing_plane", "Behind"}})
    check((good / (std::string(name) + ".wrl#" + viewpoint)).string(), std::string(name) + "#" + viewpoint, "0");
}

// A picture of the worlds' own golden folder without its world is a leftover of a renamed
// or removed world. (The node folders also keep their unit tests' pictures.)
TEST_F(GoldenWorldsTest, EveryPictureOfTheWorldsFolderHasItsWorld) {
  std::set<std::string> names;
  for (fs::path const& world : goodWorlds()) names.insert(worldName(world));
  std::error_code error;
  for (auto const& entry : fs::directory_iterator(goldenFolders().front(), error)) {
    std::string const file = entry.path().stem().string();
    EXPECT_EQ(names.count(file.substr(0, file.find('@'))), 1u) << entry.path();
  }
}

}  // namespace
