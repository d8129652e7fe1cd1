#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HalvornRun.h"
#include "PngImage.h"
#include "ScratchFolder.h"
#include "WorldTags.h"

// Big and absurd worlds, run by the player command as a user runs them, once to the console
// and once to a snapshot: each ends by itself with the lines it must log, refused with one
// clear error or loaded with its bad values set aside. The small ones are the worlds of
// tests/worlds/limits; the large ones are made here. Each world's lines:
//   # env: NAME=VALUE      a setting for its runs
//   # status: N            the exit status (0 when not given)
//   # expect: "LINE"       a line of the log that starts so (a node's warning goes on to name
//                          the world's file), found once in each run
//   # shows: RRGGBB        a colour some pixel of the snapshot has
// How long each run takes and how much memory it needs are measured by bench/limits.
namespace {

namespace fs = std::filesystem;

std::vector<std::string> tagged(fs::path const& world, std::string const& tag) { return worldTags(world, tag); }

size_t linesStartingWith(std::string const& log, std::string const& start) {
  size_t count = 0;
  size_t at = 0;
  while ((at = log.find(start, at)) != std::string::npos) {
    if (at == 0 || log[at - 1] == '\n') ++count;
    at += start.size();
  }
  return count;
}

bool shows(PngImage const& picture, uint32_t colour) {
  return std::find(picture.pixels.begin(), picture.pixels.end(), colour) != picture.pixels.end() ||
         std::find(picture.pixels.begin(), picture.pixels.end(), colour | 0xFF000000u) != picture.pixels.end();
}

class LimitWorlds : public ::testing::Test {
protected:
  // A generated world with its tags in front of its text.
  fs::path made(std::string const& name, std::string const& tags, std::string const& body) {
    return taggedWorld(folder_.path(), name, tags, body);
  }

  void check(fs::path const& world) {
    SCOPED_TRACE(world.filename().string());
    std::vector<std::string> const settings = tagged(world, "env");
    std::vector<std::string> const status = tagged(world, "status");
    std::vector<std::string> const expected = tagged(world, "expect");
    std::vector<std::string> const colours = tagged(world, "shows");
    ASSERT_FALSE(expected.empty());
    fs::path const shot = folder_ / (world.stem().string() + ".png");
    for (bool const snapshot : {false, true}) {
      SCOPED_TRACE(snapshot ? "snapshot" : "console");
      std::vector<std::string> args = {world.string()};
      if (snapshot) args.insert(args.begin(), {"--size", "320x240", "--snapshot", shot.string()});
      HalvornRun const run = runHalvorn(args, settings);
      EXPECT_EQ(run.status, status.empty() ? 0 : std::stoi(status[0])) << run.log;
      for (std::string line : expected) {
        // "{world}" stands for the world's file: URL.
        if (size_t const at = line.find("{world}"); at != std::string::npos) line.replace(at, 7, "file://" + world.string());
        EXPECT_EQ(linesStartingWith(run.log, line), 1u) << line << "\n" << run.log;
      }
      if (!snapshot || colours.empty()) continue;
      PngImage picture;
      std::string error;
      ASSERT_TRUE(PngImage::read(shot.string(), picture, error)) << error;
      for (std::string const& colour : colours)
        EXPECT_TRUE(shows(picture, static_cast<uint32_t>(std::stoul(colour, nullptr, 16)))) << colour;
    }
  }

  ScratchFolder folder_{"halvorn_limits"};
};

TEST_F(LimitWorlds, SmallWorldsEndWithTheirLines) {
  std::vector<fs::path> worlds;
  for (auto const& entry : fs::directory_iterator(fs::path(HALVORN_TEST_WORLDS_DIR) / "limits"))
    if (entry.path().extension() == ".wrl") worlds.push_back(entry.path());
  std::sort(worlds.begin(), worlds.end());
  ASSERT_FALSE(worlds.empty());
  for (fs::path const& world : worlds) check(world);
}

// 300,000 one-character strings: read in time proportional to their count; the Text draws
// its first 100,000 characters, in lines or in columns (each column is placed by the widest
// character of all).
TEST_F(LimitWorlds, ATextOfThreeHundredThousandStrings) {
  std::string strings;
  strings.reserve(300000 * 5);
  for (int i = 0; i < 300000; ++i) strings += "\"-\" ";
  for (char const* style : {"", " fontStyle FontStyle { horizontal FALSE }"}) {
    check(made(*style ? "text_columns" : "text_strings",
               "# expect: \"warning: Text node draws at most 100000 characters: 200000 characters are left out, in "
               "Text at line 7 \"\n# expect: \"errors: 0, warnings: 1\"\n# shows: FFFFFF\n",
               "Shape {\n  appearance Appearance { material Material { diffuseColor 0 0 0 emissiveColor 1 1 1 } }\n"
               "  geometry Text { string [ " + strings + "]" + style + " }\n}\n"));
  }
}

// Lists too large for a small block: 300,000 points read into a block that grows and is
// moved, then trimmed. The first three and the last three make the two triangles.
TEST_F(LimitWorlds, AListOfThreeHundredThousandPoints) {
  std::string points = "-3 -1 0, -1 -1 0, -2 1 0, ";
  points.reserve(300000 * 9);
  for (int i = 0; i < 300000 - 6; ++i) points += "0 0 -50, ";
  points += "1 -1 0, 3 -1 0, 2 1 0";
  check(made("points", "# expect: \"errors: 0, warnings: 0\"\n# shows: FF0000\n# shows: 00FF00\n",
             "Viewpoint { position 0 0 6 }\n"
             "Shape { geometry IndexedFaceSet {\n"
             "  coord Coordinate { point [ " + points + " ] }\n"
             "  coordIndex [ 0 1 2 -1 299997 299998 299999 -1 ]\n"
             "  color Color { color [ 1 0 0, 0 1 0 ] } colorPerVertex FALSE solid FALSE\n} }\n"));
}

// Strings of every length keep their text, however their lengths are kept while the list
// is read: each is "b", then "a"s, then "z", and the script tells each one's length, first
// and last character.
TEST_F(LimitWorlds, StringsOfEveryLengthKeepTheirText) {
  std::string strings;
  for (int length : {0, 1, 2, 127, 128, 129, 16383, 16384, 70000}) {
    std::string text = length > 0 ? "z" : "";
    if (length > 1) text = "b" + std::string(static_cast<size_t>(length - 2), 'a') + text;
    strings += "\"" + text + "\" ";
  }
  check(made("string_lengths",
             "# expect: \"Script 'Lengths': 0 1zz 2bz 127bz 128bz 129bz 16383bz 16384bz 70000bz\"\n"
             "# expect: \"errors: 0, warnings: 0\"\n",
             "DEF Lengths Script {\n"
             "  field MFString strings [ " + strings + "]\n"
             "  url \"javascript:\n"
             "function initialize() {\n"
             "  var said = [];\n"
             "  for (var i = 0; i < strings.length; ++i) {\n"
             "    var s = strings[i];\n"
             "    said.push(s.length + (s.length ? s.charAt(0) + s.charAt(s.length - 1) : ''));\n"
             "  }\n"
             "  print(said.join(' '));\n"
             "}\n"
             "\"\n"
             "}\n"));
}

// A screen text box of 100,000 characters at 512 points, far wider than any window: the
// glyphs the window shows are drawn, the others passed over.
TEST_F(LimitWorlds, APopupTextOfAHundredThousandCharacters) {
  check(made("popup_text", "# expect: \"errors: 0, warnings: 0\"\n# shows: FFFF00\n",
             "EXTERNPROTO PopupText [ exposedField SFVec3f position exposedField MFString string\n"
             "  exposedField SFColor textColor exposedField SFColor backgroundColor exposedField SFColor borderColor\n"
             "  exposedField SFInt32 borderWidth exposedField MFString family exposedField SFString style\n"
             "  exposedField SFString anchor exposedField SFString justify exposedField SFInt32 pointSize\n"
             "  exposedField SFBool transparent exposedField SFString language exposedField SFString positionType\n"
             "] \"urn:vrml:halvorn.org:tessaline#ZpPopupText\"\n"
             "PopupText { string \"" + std::string(100000, 'H') +
             "\" textColor 1 1 0 borderWidth 0 pointSize 512 positionType \"VIEWPORT\" position 0.5 0.5 0 }\n"));
}

// 6,000 texts of distinct sizes: one font face for all of them.
TEST_F(LimitWorlds, SixThousandFontSizes) {
  std::string body;
  char line[256];
  for (int i = 0; i < 6000; ++i) {
    std::snprintf(line, sizeof line,
                  "Transform { translation %d %d 0 children Shape { geometry Text { string \"a\" fontStyle FontStyle "
                  "{ size %g } } } }\n",
                  i % 80 - 40, i / 80 - 40, 0.5 + i * 0.0001);
    body += line;
  }
  check(made("font_sizes", "# expect: \"errors: 0, warnings: 0\"\n", body));
}

}  // namespace
