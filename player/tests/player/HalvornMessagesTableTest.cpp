// Each mistake in a world or a setting, run by the player command as a user runs it, once as
// a snapshot and once without a view: the whole log, every line at its level, the closing
// count and the exit status are what the table gives, the same in both runs; where the
// world is drawn, its picture is what the world shows with the value it could not use
// replaced (golden pictures in player/tests/golden).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GoldenFrame.h"
#include "HalvornRun.h"
#include "PngImage.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  std::string what;
  // The world's text after its header, written to NAME.wrl in the case's folder.
  std::string name;
  std::string text;
  // Every line of the log but the snapshot's own and the closing count, in any order;
  // "{world}" stands for the world's file: URL, "{dir}" for its folder.
  std::vector<std::string> lines;
  int status = 0;
  // The golden picture the snapshot matches; none when empty.
  std::string golden;
  std::vector<std::string> environment = {};
  std::string time = "0";
};

std::string replaced(std::string text, std::string const& from, std::string const& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> linesOf(std::string const& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string summaryOf(std::vector<std::string> const& lines) {
  size_t errors = 0;
  size_t warnings = 0;
  for (std::string const& line : lines) {
    if (line.starts_with("error: ") || line.starts_with("fatal: ")) ++errors;
    if (line.starts_with("warning: ")) ++warnings;
  }
  return "errors: " + std::to_string(errors) + ", warnings: " + std::to_string(warnings);
}

std::string shown(std::vector<std::string> const& lines) {
  std::string text;
  for (std::string const& line : lines) text += "  " + line + "\n";
  return text;
}

class HalvornMessagesTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_messages_table_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The log of one run against what the case expects: the same lines, then the count.
  void expectLog(Case const& c, HalvornRun const& run, std::vector<std::string> expected, char const* mode) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(run.status, c.status) << run.log;
    std::string const summary = summaryOf(expected);
    std::vector<std::string> got = linesOf(run.log);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), summary) << run.log;
    got.pop_back();
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << "logged:\n" << shown(got) << "expected:\n" << shown(expected);
  }

  void run(Case const& c) {
    SCOPED_TRACE(c.what);
    fs::path const dir = folder_ / c.name;
    fs::create_directories(dir);
    fs::path const world = dir / (c.name + ".wrl");
    std::ofstream(world, std::ios::binary) << "#VRML V2.0 utf8\n" << c.text;
    std::vector<std::string> expected;
    for (std::string const& line : c.lines)
      expected.push_back(replaced(replaced(line, "{world}", "file://" + world.string()), "{dir}", dir.string()));
    std::vector<std::string> environment = c.environment;
    environment.push_back("HALVORN_CONFIG=" + (folder_ / "config").string());
    if (std::none_of(environment.begin(), environment.end(),
                     [](std::string const& e) { return e.starts_with("HALVORN_MIDI="); }))
      environment.push_back("HALVORN_MIDI=null");

    HalvornRun const console = runHalvorn({"--time", c.time, world.string()}, environment);
    expectLog(c, console, expected, "console");

    fs::path const shot = dir / "shot.png";
    HalvornRun const snapshot =
        runHalvorn({"--time", c.time, "--size", "160x120", "--snapshot", shot.string(), world.string()}, environment);
    std::vector<std::string> withShot = expected;
    withShot.push_back(c.status == 0 ? "Snapshot written to '" + shot.string() + "' (160x120)"
                                     : "No snapshot written to '" + shot.string() + "': the world logged errors");
    expectLog(c, snapshot, withShot, "snapshot");
    if (c.golden.empty()) return;
    PngImage picture;
    std::string error;
    ASSERT_TRUE(PngImage::read(shot.string(), picture, error)) << error;
    EXPECT_TRUE(GoldenFrame::matches(HALVORN_MESSAGES_GOLDEN, c.golden, picture));
  }

  fs::path folder_;
};

// A box the default Viewpoint shows, lit by the headlight.
std::string const kBox = "Shape { appearance Appearance { material Material { } } geometry Box { } }\n";

// A value finite in the file that no node can use: one warning naming the file, the line,
// the node and the field, with the default used instead, whether the node is drawn or not.
TEST_F(HalvornMessagesTableTest, UnusableValuesAreOneWarningAndTheDefaultIsDrawn) {
  std::string const beyond = " holds a number beyond the float range; the default, ";
  std::vector<Case> const cases = {
      {"a Viewpoint position beyond the float range", "position", "Viewpoint { position 0 0 1e39 }\n" + kBox,
       {"warning: Viewpoint position" + beyond + "0 0 10, is used, in Viewpoint at line 2 of '{world}'"}, 0,
       "default_view"},
      {"a Viewpoint orientation beyond the float range", "orientation",
       "DEF V Viewpoint { orientation 0 1 0 -1e39 }\n" + kBox,
       {"warning: Viewpoint orientation" + beyond + "0 0 1 0, is used, in Viewpoint 'V' at line 2 of '{world}'"}, 0,
       "default_view"},
      {"a fieldOfView beyond pi", "wide", "Viewpoint { fieldOfView 3.2 }\n" + kBox,
       {"warning: Viewpoint fieldOfView 3.2 is not between 0 and 3.14159; the default, 0.785398, is used, in Viewpoint "
        "at line 2 of '{world}'"},
       0, "default_view"},
      {"a fieldOfView far beyond pi", "far", "Viewpoint { fieldOfView 1e9 }\n" + kBox,
       {"warning: Viewpoint fieldOfView 1e+09 is not between 0 and 3.14159; the default, 0.785398, is used, in "
        "Viewpoint at line 2 of '{world}'"},
       0, "default_view"},
      {"a fieldOfView of 0", "zero", "Viewpoint { fieldOfView 0 }\n" + kBox,
       {"warning: Viewpoint fieldOfView 0 is not between 0 and 3.14159; the default, 0.785398, is used, in Viewpoint "
        "at line 2 of '{world}'"},
       0, "default_view"},
      {"a negative fieldOfView", "negative", "Viewpoint { fieldOfView -1 }\n" + kBox,
       {"warning: Viewpoint fieldOfView -1 is not between 0 and 3.14159; the default, 0.785398, is used, in Viewpoint "
        "at line 2 of '{world}'"},
       0, "default_view"},
      {"Material colours and transparency beyond the float range", "material",
       "Shape { appearance Appearance { material DEF M Material { diffuseColor 1e39 0 0 emissiveColor 0 -1e39 0 "
       "transparency 1e39 } } geometry Box { } }\n",
       {"warning: Material diffuseColor" + beyond + "0.8 0.8 0.8, is used, in Material 'M' at line 2 of '{world}'",
        "warning: Material emissiveColor" + beyond + "0 0 0, is used, in Material 'M' at line 2 of '{world}'",
        "warning: Material transparency" + beyond + "0, is used, in Material 'M' at line 2 of '{world}'"},
       0, "default_view"},
      {"a Material out of range, drawn by no shape", "unused", "Material { shininess 2 }\n" + kBox,
       {"warning: Material shininess 2 is outside 0 to 1; it is drawn clamped to that range, in Material at line 2 of "
        "'{world}'"},
       0, ""},
      {"every light's values beyond the float range", "lights",
       "DirectionalLight { color 1e39 1 1 intensity 1e39 direction 0 0 -1e39 ambientIntensity 1e39 }\n"
       "PointLight { location 1e39 0 0 radius 1e39 attenuation 1e39 0 0 on FALSE }\n"
       "SpotLight { cutOffAngle 1e39 beamWidth -1e39 on FALSE }\n" +
           kBox,
       {"warning: DirectionalLight ambientIntensity" + beyond + "0, is used, in DirectionalLight at line 2 of '{world}'",
        "warning: DirectionalLight color" + beyond + "1 1 1, is used, in DirectionalLight at line 2 of '{world}'",
        "warning: DirectionalLight intensity" + beyond + "1, is used, in DirectionalLight at line 2 of '{world}'",
        "warning: DirectionalLight direction" + beyond + "0 0 -1, is used, in DirectionalLight at line 2 of '{world}'",
        "warning: PointLight location" + beyond + "0 0 0, is used, in PointLight at line 3 of '{world}'",
        "warning: PointLight radius" + beyond + "100, is used, in PointLight at line 3 of '{world}'",
        "warning: PointLight attenuation" + beyond + "1 0 0, is used, in PointLight at line 3 of '{world}'",
        "warning: SpotLight cutOffAngle" + beyond + "0.785398, is used, in SpotLight at line 4 of '{world}'",
        "warning: SpotLight beamWidth" + beyond + "1.5708, is used, in SpotLight at line 4 of '{world}'"},
       0, ""},
      {"a light out of range, in a world never drawn as well", "bright", "PointLight { intensity 2 }\n" + kBox,
       {"warning: A Light was encountered with bad values.  All values must be [0,1]., in PointLight at line 2 of "
        "'{world}'"},
       0, ""},
      {"Fog beyond the float range", "fog", "Fog { color 1e39 0 0 visibilityRange 1e39 }\n" + kBox,
       {"warning: Fog color" + beyond + "1 1 1, is used, in Fog at line 2 of '{world}'",
        "warning: Fog visibilityRange" + beyond + "0, is used, in Fog at line 2 of '{world}'"},
       0, "default_view"},
      {"a Transform scaled beyond the float range on one axis", "scale",
       "DEF T Transform { scale 1 1e39 1 children [ " + kBox + " ] }\n",
       {"warning: Transform scale" + beyond + "1 1 1, is used, in Transform 'T' at line 2 of '{world}'"}, 0,
       "default_view"},
      {"a list with one number beyond the float range", "keys",
       "DEF I PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 1e39 0 0 ] }\n",
       {"warning: PositionInterpolator keyValue" + beyond + "[ ], is used, in PositionInterpolator 'I' at line 2 of "
        "'{world}'"},
       0, ""},
      {"a PROTO's default, its instance's value, and a Script's field beyond the float range", "proto",
       "PROTO P [ field SFFloat f 1e39 exposedField SFVec3f s 1 1 1 ] { Transform { scale IS s children [ " + kBox +
           " ] } }\n"
           "P { s 1 -1e39 1 }\n"
           "DEF S Script { field SFVec2f v 1 1e39 url \"javascript: function initialize() { }\" }\n",
       {"warning: PROTO P field f" + beyond + "0, is used, at line 2 of '{world}'",
        "warning: P s" + beyond + "1 1 1, is used, in P at line 4 of '{world}'",
        "warning: Script v" + beyond + "0 0, is used, in Script 'S' at line 5 of '{world}'"},
       0, "default_view"},
  };
  for (Case const& c : cases) run(c);
}

}  // namespace
