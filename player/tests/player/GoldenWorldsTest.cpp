// Every world of tests/worlds/good, found by listing the folder, drawn by the player command
// as a 320x240 snapshot and compared with its golden picture. A world NAME keeps NAME.png
// (at --time 0) and NAME@T.png (at --time T) in exactly one of the golden folders; a new
// world's pictures go to tests/worlds/golden when HALVORN_UPDATE_GOLDEN=1 makes them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Worlds whose picture shows them after a scripted user's input, which their own test
// gives and compares; a snapshot of the world as loaded is not that picture.
std::set<std::string> const kDrivenWorlds = {"sensor_drag"};

// Snapshots other than at --time 0 that every run checks, also before their golden exists.
std::map<std::string, std::set<std::string>> const kTimedSnapshots = {{"animation", {"2"}}, {"movie", {"0.25", "1.25"}}};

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

// Where each Shape node of a world's text starts and ends (outside comments and strings).
std::vector<std::pair<size_t, size_t>> shapesOf(std::string const& text) {
  std::vector<std::pair<size_t, size_t>> shapes;
  auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char const c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '#') {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (text.compare(i, 5, "Shape") == 0 && (i == 0 || !isName(text[i - 1])) && i + 5 < text.size() &&
               !isName(text[i + 5])) {
      size_t open = text.find_first_not_of(" \t\r\n", i + 5);
      if (open == std::string::npos || text[open] != '{') continue;
      int depth = 0;
      bool quoted = false;
      for (size_t j = open; j < text.size(); ++j) {
        if (quoted) {
          if (text[j] == '\\') ++j;
          else if (text[j] == '"') quoted = false;
        } else if (text[j] == '"') {
          quoted = true;
        } else if (text[j] == '{') {
          ++depth;
        } else if (text[j] == '}' && --depth == 0) {
          shapes.emplace_back(i, j + 1);
          i = j;
          break;
        }
      }
    }
  }
  return shapes;
}

class GoldenWorldsTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_golden_worlds_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Draws the world at the time and compares it with the picture of that name; environment
  // as runHalvorn takes it. The frame drawn is kept in drawn_.
  void check(fs::path const& world, std::string const& picture, std::string const& seconds,
             std::vector<std::string> const& environment = {}) {
    SCOPED_TRACE(picture);
    drawn_ = PngImage{};
    std::string problem;
    fs::path const golden = goldenFolderOf(picture, problem);
    ASSERT_TRUE(problem.empty()) << problem;
    fs::path const shot = folder_ / (picture + ".png");
    HalvornRun const run =
        runHalvorn({"--size", "320x240", "--time", seconds, "--snapshot", shot.string(), world.string()}, environment);
    ASSERT_EQ(run.status, 0) << run.log;
    PngImage frame;
    std::string error;
    ASSERT_TRUE(PngImage::read(shot.string(), frame, error)) << error;
    ASSERT_EQ(frame.width, 320u);
    ASSERT_EQ(frame.height, 240u);
    EXPECT_TRUE(GoldenFrame::matches(golden.string(), picture, frame));
    drawn_ = frame;
  }

  fs::path folder_;
  PngImage drawn_;
};

TEST_F(GoldenWorldsTest, EveryGoodWorldMatchesItsGoldenPictures) {
  std::vector<fs::path> const worlds = goodWorlds();
  ASSERT_FALSE(worlds.empty());
  for (fs::path const& world : worlds) {
    std::string const name = worldName(world);
    if (kDrivenWorlds.count(name) != 0) continue;
    check(world, name, "0");
    for (std::string const& seconds : timesOf(name)) check(world, name + "@" + seconds, seconds);
  }
}

// The tolerance of the golden pictures still sees every shape of a world: the world with
// any one Shape taken out no longer matches its picture. The Shape goes into a Switch that
// shows none of its choices, so that what it DEFs is still there for later USEs.
TEST_F(GoldenWorldsTest, AWorldWithoutAnyOneOfItsShapesNoLongerMatches) {
  fs::path const good = fs::path(HALVORN_TEST_WORLDS_DIR) / "good";
  // The files the worlds use beside them.
  for (auto const& entry : fs::directory_iterator(good))
    if (entry.is_regular_file() && worldName(entry.path()).empty())
      fs::copy_file(entry.path(), folder_ / entry.path().filename(), fs::copy_options::overwrite_existing);
  for (std::string const name : {"geometry", "scoped_lights"}) {
    SCOPED_TRACE(name);
    std::string problem;
    fs::path const goldenFolder = goldenFolderOf(name, problem);
    PngImage golden;
    std::string error;
    ASSERT_TRUE(PngImage::read((goldenFolder / (name + ".png")).string(), golden, error)) << error;
    std::ifstream in(good / (name + ".wrl"));
    std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::pair<size_t, size_t>> const shapes = shapesOf(text);
    ASSERT_GE(shapes.size(), 3u);
    // The whole world first: the copy beside its files draws the golden picture.
    auto snapshot = [&](std::string const& world) {
      fs::path const file = folder_ / (name + "_part.wrl");
      fs::path const shot = folder_ / (name + "_part.png");
      std::ofstream(file) << world;
      HalvornRun const run = runHalvorn({"--size", "320x240", "--time", "0", "--snapshot", shot.string(), file.string()});
      EXPECT_EQ(run.status, 0) << run.log;
      PngImage frame;
      std::string readError;
      EXPECT_TRUE(PngImage::read(shot.string(), frame, readError)) << readError;
      return frame;
    };
    ASSERT_TRUE(GoldenFrame::alike(golden, snapshot(text)));
    for (auto [from, to] : shapes) {
      std::string const shape = text.substr(from, to - from);
      std::string const without = text.substr(0, from) + "Switch { choice " + shape + " }" + text.substr(to);
      EXPECT_FALSE(GoldenFrame::alike(golden, snapshot(without)))
          << "drawn alike without " << shape.substr(0, 120);
    }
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

// Worlds drawn under other player preferences keep pictures of their own names in a node
// folder, and differ from the picture under the default preferences.
TEST_F(GoldenWorldsTest, WorldsUnderOtherPreferencesMatchTheirPictures) {
  struct Case {
    char const* world;
    char const* picture;
    char const* preferences;  // the player's section, as its file holds it
  };
  Case const cases[] = {
      // Glyphs as textured quads of the glyph's advance and the font's height.
      {"text_textured", "text_textured_quads", "highQualityText=0\n"},
  };
  fs::path const good = fs::path(HALVORN_TEST_WORLDS_DIR) / "good";
  fs::create_directories(folder_ / "default-config");
  for (Case const& c : cases) {
    SCOPED_TRACE(c.picture);
    fs::path const config = folder_ / (std::string(c.picture) + "-config");
    fs::create_directories(config);
    std::ofstream(config / "HalvornPlayer1.0") << c.preferences;
    fs::path const world = good / (std::string(c.world) + ".wrl");
    check(world, c.picture, "0", {"HALVORN_CONFIG=" + config.string()});
    PngImage const changed = drawn_;
    check(world, c.world, "0", {"HALVORN_CONFIG=" + (folder_ / "default-config").string()});
    ASSERT_FALSE(changed.pixels.empty());
    ASSERT_FALSE(drawn_.pixels.empty());
    EXPECT_FALSE(GoldenFrame::alike(drawn_, changed)) << "the preference changed nothing";
  }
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
