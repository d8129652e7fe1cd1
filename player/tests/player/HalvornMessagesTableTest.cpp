// Each mistake in a world or a setting, run by the player command as a user runs it, once as
// a snapshot and once without a view: the whole log, every line at its level, the closing
// count and the exit status are what the table gives, the same in both runs; where the
// world is drawn, its picture is what the world shows with the value it could not use
// replaced (golden pictures in player/tests/golden).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GoldenFrame.h"
#include "HalvornRun.h"
#include "PngImage.h"
#include "ZuHttpFixture.h"

namespace {

namespace fs = std::filesystem;

// One row of a test's table, filled by position: a new member belongs at the end with a default,
// or the rows below would put their values in the wrong places. A row may stop after golden, as
// the last three members have defaults.
struct Case {
  // Traced by run() around both runs, so a failure names the row it came from.
  std::string what;
  // The world's text after its header, written to NAME.wrl in the case's folder.
  std::string name;
  std::string text;
  // Every line of the log but the snapshot's own and the closing count, in any order;
  // "{world}" stands for the world's file: URL, "{dir}" for its folder, "{site}" for the
  // test's web server (in the world's text too).
  std::vector<std::string> lines;
  // The exit status both runs must give. It also chooses which closing snapshot line run()
  // expects: a picture written for 0, none written otherwise.
  int status = 0;
  // The golden picture the snapshot matches; none when empty.
  std::string golden;
  // Settings as NAME=value for this row alone. "{dir}" is replaced in them, but "{world}" and
  // "{site}" are not.
  std::vector<std::string> environment = {};
  // Passed as --time to both runs.
  std::string time = "0";
  // Further files beside the world: name and content.
  std::vector<std::pair<std::string, std::string>> files = {};
};

// Replaces each occurrence of one text by another. The text looked for must not be empty, as an
// empty one is found at every position and the loop would not end.
std::string replaced(std::string text, std::string const& from, std::string const& to) {
  // The search goes on after the inserted text, so a replacement that holds the searched text
  // itself is not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Splits a log at its line ends. A closing line end adds no empty line, while a blank line inside
// the log is kept and so counts as a difference in expectLog(). An empty log gives an empty list.
std::vector<std::string> linesOf(std::string const& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Works out the closing count from the levels of the expected lines, so a row does not state it. A
// fatal line counts as an error, and a line without a level, such as the snapshot's own, counts as
// nothing: one error and two warnings give "errors: 1, warnings: 2".
std::string summaryOf(std::vector<std::string> const& lines) {
  size_t errors = 0;
  size_t warnings = 0;
  for (std::string const& line : lines) {
    if (line.starts_with("error: ") || line.starts_with("fatal: ")) ++errors;
    if (line.starts_with("warning: ")) ++warnings;
  }
  return "errors: " + std::to_string(errors) + ", warnings: " + std::to_string(warnings);
}

// Lays out a list of lines for a failure message, one to a row, so that two lists can be compared
// by eye.
std::string shown(std::vector<std::string> const& lines) {
  std::string text;
  for (std::string const& line : lines) text += "  " + line + "\n";
  return text;
}

// Each test fills a table and hands its rows to run(), which writes the world, runs the player
// twice and gives each log to expectLog(). All that a test writes lies below folder_, one
// subfolder for each row's name, so names must differ within a table.
class HalvornMessagesTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders.
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_messages_table_" + std::to_string(::getpid()));
    // A run that was cut short may have left a folder under the same process id; its files would
    // make a "missing" file exist.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // With an error code the removal reports a failure instead of throwing, so a file that cannot
    // be deleted does not fail a test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The log of one run against what the case expects: the same lines, then the count.
  void expectLog(Case const& c, HalvornRun const& run, std::vector<std::string> expected, char const* mode) {
    // Tells the console run from the snapshot run in a failure, next to the row's name.
    SCOPED_TRACE(mode);
    EXPECT_EQ(run.status, c.status) << run.log;
    // Counted from the expected lines and not from the log, so a log that miscounts its own lines
    // is caught.
    std::string const summary = summaryOf(expected);
    std::vector<std::string> got = linesOf(run.log);
    // back() and pop_back() need at least one line. A failure here leaves only this function;
    // run() goes on with its next step.
    ASSERT_FALSE(got.empty());
    // The count must be the last line of the log; anything logged after it fails here.
    EXPECT_EQ(got.back(), summary) << run.log;
    got.pop_back();
    // Both lists are sorted because the order of messages is not part of what a row promises.
    // Duplicates survive the sort, so a warning logged twice where one is expected still makes the
    // lists differ.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << "logged:\n" << shown(got) << "expected:\n" << shown(expected);
  }

  // Runs one row: writes its files, fills in the placeholders, then runs the player without a view
  // and again with a snapshot. Both runs get the same world, time and environment, and the
  // snapshot's log may differ only by the line about the picture.
  void run(Case const& c) {
    SCOPED_TRACE(c.what);
    fs::path const dir = folder_ / c.name;
    fs::create_directories(dir);
    fs::path const world = dir / (c.name + ".wrl");
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // player starts. Writing a std::string puts out all its bytes, which the rows with a NUL byte
    // in their text rely on.
    std::ofstream(world, std::ios::binary) << "#VRML V2.0 utf8\n" << replaced(c.text, "{site}", site_);
    // Contents are written as they stand, with no placeholder replaced in them.
    for (auto const& [name, content] : c.files) std::ofstream(dir / name, std::ios::binary) << content;
    std::vector<std::string> expected;
    for (std::string const& line : c.lines)
      expected.push_back(
          replaced(replaced(replaced(line, "{world}", "file://" + world.string()), "{dir}", dir.string()), "{site}",
                   site_));
    std::vector<std::string> environment;
    for (std::string const& setting : c.environment) environment.push_back(replaced(setting, "{dir}", dir.string()));
    // Keeps the player's configuration inside the test's folder, away from the user's own. The
    // rows of one test share it, so no row may be named "config".
    environment.push_back("HALVORN_CONFIG=" + (folder_ / "config").string());
    // MIDI is set to null unless the row chooses an output itself, so that only the rows about
    // MIDI depend on it. Without this check a row's HALVORN_MIDI=foo would be followed by a second
    // setting of the same name.
    if (std::none_of(environment.begin(), environment.end(),
                     [](std::string const& e) { return e.starts_with("HALVORN_MIDI="); }))
      environment.push_back("HALVORN_MIDI=null");

    // Without --snapshot there is no view, so a warning must not depend on the node being drawn.
    HalvornRun const console = runHalvorn({"--time", c.time, world.string()}, environment);
    expectLog(c, console, expected, "console");

    // The size given below is also part of the expected line "(160x120)" and of the golden
    // pictures; the three change together.
    fs::path const shot = dir / "shot.png";
    HalvornRun const snapshot =
        runHalvorn({"--time", c.time, "--size", "160x120", "--snapshot", shot.string(), world.string()}, environment);
    // A world that does not load leaves nothing to draw, and its lines say so.
    bool const loads = std::none_of(expected.begin(), expected.end(), [](std::string const& line) {
      // Must match the start of the line the rows write for a world that fails to load. With it
      // the run expects no line about a snapshot at all, neither written nor refused.
      return line.starts_with("error: Unable to load the world ");
    });
    // A copy, so the lines of the console run stay as they were.
    std::vector<std::string> withShot = expected;
    // A world can load and still log errors, as the row with the Script errors does: its status is
    // 1, and the player then says that it wrote no snapshot. Neither sentence starts with a level,
    // so the closing count stays the same as in the console run.
    if (loads)
      withShot.push_back(c.status == 0 ? "Snapshot written to '" + shot.string() + "' (160x120)"
                                       : "No snapshot written to '" + shot.string() + "': the world logged errors");
    expectLog(c, snapshot, withShot, "snapshot");
    // Rows without a golden picture check the log and the status alone.
    if (c.golden.empty()) return;
    PngImage picture;
    std::string error;
    // Leaves run() if there is no readable picture to compare; the table's loop still goes on with
    // the next row.
    ASSERT_TRUE(PngImage::read(shot.string(), picture, error)) << error;
    EXPECT_TRUE(GoldenFrame::matches(HALVORN_MESSAGES_GOLDEN, c.golden, picture));
  }

  // Root of all files of one test, made afresh by SetUp().
  fs::path folder_;
  // The web server's root URL without its closing "/", when a test started one.
  std::string site_;
};

// A box the default Viewpoint shows, lit by the headlight.
std::string const kBox = "Shape { appearance Appearance { material Material { } } geometry Box { } }\n";

// A value finite in the file that no node can use: one warning naming the file, the line,
// the node and the field, with the default used instead, whether the node is drawn or not.
TEST_F(HalvornMessagesTableTest, UnusableValuesAreOneWarningAndTheDefaultIsDrawn) {
  // The middle of the message, between the field's name and its default. The rows use 1e39 because
  // it is finite as a double but above the largest float, about 3.4e38.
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

// A world as a data: URL holds it, every byte but letters and digits percent-encoded.
std::string dataURL(std::string const& nodes) {
  // Indexed by the high and then the low four bits of a byte.
  static char const hex[] = "0123456789ABCDEF";
  std::string url = "data:model/vrml,";
  // The header is encoded along with the nodes, so the URL holds a complete world. The bytes are
  // taken as unsigned because isalnum() must not be given a negative value, and neither may the
  // index into the digits.
  for (unsigned char c : "#VRML V2.0 utf8\n" + nodes) {
    // Encoding all but letters and digits also covers what would end the quoted URL in a world,
    // such as a quotation mark. A space, 0x20, becomes "%20" and a line break, 0x0A, becomes
    // "%0A".
    if (std::isalnum(c)) url += static_cast<char>(c);
    else url += std::string("%") + hex[c >> 4] + hex[c & 15];
  }
  return url;
}

// A world the reader cannot take, or reads with what it gives named where it stands.
TEST_F(HalvornMessagesTableTest, WhatTheReaderMeetsIsNamedWhereItStands) {
  // One field to a line, so that the line number in the message tells which field was refused.
  std::string fields;
  for (int i = 0; i < 2100; ++i) fields += "  field SFInt32 f" + std::to_string(i) + " 0\n";
  // Not a world but the url field that completes the Script after its many fields.
  std::string const world = "url \"javascript: function initialize() { }\"";
  std::vector<Case> const cases = {
      {"a NUL byte inside a node on line 10", "nul", "\n\n\n\n\n\n\nShape {\n  geometry Box { } " + std::string(1, '\0') + " }\n",
       {"error: Unexpected end of file at line 10 of '{world}' (a NUL byte ends the text there): } expected; Shape "
        "at line 9 is left open",
        "error: Unable to load the world '{dir}/nul.wrl'"},
       1, ""},
      {"a NUL byte between nodes, text after it", "after", kBox + std::string(1, '\0') + "\n" + kBox,
       {"error: Error parsing 'Shape' at line 4 of '{world}': unexpected data past end of VRML file; a NUL byte at "
        "line 3 ended the text",
        "error: Unable to load the world '{dir}/after.wrl'"},
       1, ""},
      {"a Script with more fields than a node holds", "script", "DEF S Script {\n" + fields + world + " }\n",
       {"error: Error parsing 'f2042' at line 2045 of '{world}': too many fields: the values of one node's fields may "
        "take at most 32767 bytes",
        "error: Unable to load the world '{dir}/script.wrl'"},
       1, ""},
      {"a PROTO with more fields than a node holds", "proto", "PROTO P [\n" + fields + "] { Group { } }\nP { }\n",
       {"error: Error parsing 'f2045' at line 2048 of '{world}': too many fields: the values of one node's fields may "
        "take at most 32767 bytes",
        "error: Unable to load the world '{dir}/proto.wrl'"},
       1, ""},
      {"a cycleInterval too short to keep", "cycle", "DEF T TimeSensor { cycleInterval 1e-300 }\n",
       {"warning: TimeSensor cycleInterval is below 3.2e-07 s, which the player keeps as 0, and must be greater than "
        "0, in TimeSensor 'T' at line 2 of '{world}'"},
       0, ""},
      {"a percent-encoded data: URL in an EXTERNPROTO and an Inline", "data",
       "EXTERNPROTO B [ ] \"" + dataURL("PROTO B [ ] { " + kBox + " }") + "\"\nB { }\n" + "Inline { url \"" +
           dataURL("Transform { translation 2.5 0 0 children Shape { geometry Sphere { radius 0.5 } } }") + "\" }\n",
       {}, 0, "box_and_ball"},
      {"a file: URL of a file beside the world", "beside", "Inline { url \"file:box.wrl\" }\n", {}, 0, "default_view",
       {}, "0", {{"box.wrl", "#VRML V2.0 utf8\n" + kBox}}},
  };
  for (Case const& c : cases) run(c);
}

// A short MIDI file: one note, then the end of its track.
std::string const kTune = std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) +
                          std::string("MTrk\0\0\0\x0c\0\x90\x3c\x40\x60\x80\x3c\0\0\xff\x2f\0", 20);

// A sound of a second, 8-bit mono at 8000 Hz.
std::string wave() {
  // 8000 samples at 8000 a second make the one second.
  std::string data(8000, '\x80');
  // A square wave: the level changes every 8 samples, so a period is 16 samples, or 500 Hz.
  // Samples of 8 bits are unsigned with silence at 0x80, and 0x60 and 0xa0 lie 32 below and above
  // it.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i / 8) % 2 ? 0xa0 : 0x60);
  // Writes a number with its lowest byte first, as the WAVE format wants: le(8000, 4) gives the
  // bytes 40 1f 00 00.
  auto le = [](uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
  };
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's head make 36, plus 8000 samples is 8036. The second 8000 is the bytes per
  // second, equal to the rate because a sample is one byte.
  return "RIFF" + le(36 + static_cast<uint32_t>(data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
         le(8000, 4) + le(8000, 4) + le(1, 2) + le(8, 2) + "data" + le(static_cast<uint32_t>(data.size()), 4) + data;
}

// What a world can do without (a file, an image, a sound) is one warning naming the URL and
// the node with its line; a setting of the user's that cannot be honoured is one warning
// naming the setting; a Script's errors name its file and line. Only these are errors.
TEST_F(HalvornMessagesTableTest, WhatAWorldDoesWithoutIsOneWarningNamingItsNode) {
  // Serves the test's own folder, where the files the web row asks for do not exist. It is
  // declared ahead of the loop so that it is there for the runs.
  ZuHttpFixture const server(ZU_PYTHON, ZU_HTTP_FIXTURE, {"--root", folder_.string()});
  ASSERT_TRUE(server.running());
  // The rows write "{site}/missing.wav", so the closing slash is taken off; with it the URLs would
  // hold two.
  site_ = server.http("");
  if (site_.ends_with("/")) site_.pop_back();
  // A looping clip with the default startTime is active at time 0, so these worlds have something
  // to play in a run at --time 0.
  std::string const sound = "Sound { source DEF C AudioClip { url \"tone.wav\" loop TRUE } }\n";
  std::string const tune = "Sound { source DEF M AudioClip { url \"tune.mid\" loop TRUE } }\n";
  // The rows about settings put a sound that exists beside the world, so the setting is the one
  // thing left to warn about.
  std::vector<std::pair<std::string, std::string>> const tone = {{"tone.wav", wave()}};
  std::vector<std::pair<std::string, std::string>> const notes = {{"tune.mid", kTune}};
  std::vector<Case> const cases = {
      {"files that are not there", "missing",
       "Shape { appearance Appearance { texture ImageTexture { url \"nope.png\" } } geometry Box { } }\n"
       "Inline { url \"nope.wrl\" }\n"
       "EXTERNPROTO E [ ] \"nope_proto.wrl\"\n"
       "E { }\n"
       "DEF S Script { url \"nope.js\" }\n"
       "Sound { source AudioClip { url \"nope.wav\" } }\n"
       "Shape { appearance Appearance { texture MovieTexture { url \"nope.mpg\" } } geometry Box { } }\n",
       {"warning: cannot open '{dir}/nope.png': no such file, in ImageTexture at line 2 of '{world}'",
        "warning: cannot open '{dir}/nope.wrl': no such file, in Inline at line 3 of '{world}'",
        "warning: cannot open '{dir}/nope_proto.wrl': no such file, in E at line 5 of '{world}'",
        "warning: cannot open '{dir}/nope.js': no such file, in Script 'S' at line 6 of '{world}'",
        "warning: cannot open '{dir}/nope.wav': no such file, in AudioClip at line 7 of '{world}'",
        "warning: cannot open '{dir}/nope.mpg': no such file, in MovieTexture at line 8 of '{world}'"},
       0, ""},
      {"Background faces that cannot be read", "faces",
       "Background { frontUrl \"words.png\" backUrl \"noise.bmp\" leftUrl [ \"gone.png\" ] }\n" + kBox,
       {"warning: Unknown image format 'file://{dir}/words.png' for frontUrl, in Background at line 2 of '{world}'",
        "warning: Unknown image format 'file://{dir}/noise.bmp' for backUrl, in Background at line 2 of '{world}'",
        "warning: cannot open '{dir}/gone.png': no such file, in Background at line 2 of '{world}'"},
       0, "default_view", {}, "0",
       {{"words.png", "plain text, not a picture\n"}, {"noise.bmp", "BM" + std::string(200, '\x17')}}},
      {"a missing sound", "sound", "Sound { source AudioClip { url \"missing.wav\" } }\n",
       {"warning: cannot open '{dir}/missing.wav': no such file, in AudioClip at line 2 of '{world}'"}, 0, ""},
      {"a missing sound and a missing movie over http", "web",
       "Sound { source AudioClip { url \"{site}/missing.wav\" } }\n"
       "Shape { appearance Appearance { texture MovieTexture { url \"{site}/missing.mpg\" } } geometry Box { } }\n",
       {"warning: Download of '{site}/missing.wav' failed: the server answered HTTP status 404 (0x800c0006), in "
        "AudioClip at line 2 of '{world}'",
        "warning: Download of '{site}/missing.mpg' failed: the server answered HTTP status 404 (0x800c0006), in "
        "MovieTexture at line 3 of '{world}'"},
       0, ""},
      {"Script errors", "scripts",
       "DEF A Script { url \"javascript: function initialize() { x = ; }\" }\n"
       "DEF B Script {\n  url \"javascript:\n  function initialize() {\n    undefinedFn();\n  }\"\n}\n",
       {"error: Syntax error in Script 'A' at line 2 of '{world}': SyntaxError: empty expression not allowed",
        "error: Error in Script 'B' at line 6 of '{world}': ReferenceError: identifier 'undefinedFn' undefined"},
       1, ""},
      {"a sound output that cannot be opened", "output", sound,
       {"warning: HALVORN_AUDIO='alsa' names the ALSA device 'default', which cannot be opened (No such file or "
        "directory); the world runs without sound"},
       0, "",
       {"HALVORN_AUDIO=alsa", "ALSA_CONFIG_PATH={dir}/no_alsa.conf"}, "0", tone},
      {"a sound font that is not there", "font", tune,
       {"warning: HALVORN_SOUNDFONT='{dir}/none.sf2' names no file; MIDI plays silently"}, 0, "",
       {"HALVORN_MIDI=fluidsynth", "HALVORN_SOUNDFONT={dir}/none.sf2"}, "0", notes},
      {"a MIDI output that does not exist", "midi", tune,
       {"warning: HALVORN_MIDI='foo' is not null or fluidsynth; the default, null (no MIDI sound: there is no sound "
        "font at '{dir}/none.sf2'), is used"},
       0, "",
       {"HALVORN_MIDI=foo", "HALVORN_SOUNDFONT={dir}/none.sf2"}, "0", notes},
  };
  for (Case const& c : cases) run(c);
}

}  // namespace
