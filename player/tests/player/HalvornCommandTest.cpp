#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "HalvornRun.h"

// The player command as a user runs it: exit status and the log on stderr.
namespace {

namespace fs = std::filesystem;

using Result = HalvornRun;

Result halvorn(std::vector<std::string> const& args, std::vector<std::string> const& environment = {}) {
  return runHalvorn(args, environment);
}

std::string lastLine(std::string const& text) {
  if (text.empty()) return text;
  size_t const end = text.back() == '\n' ? text.size() - 1 : text.size();
  size_t const start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

bool isSummary(std::string const& line) {
  int errors = -1;
  int warnings = -1;
  char tail = 0;
  return std::sscanf(line.c_str(), "errors: %d, warnings: %d%c", &errors, &warnings, &tail) == 2;
}

std::vector<fs::path> goodWorlds() {
  std::vector<fs::path> worlds;
  for (auto const& entry : fs::directory_iterator(fs::path(HALVORN_TEST_WORLDS_DIR) / "good")) {
    std::string const name = entry.path().filename().string();
    if (name.ends_with(".wrl") || name.ends_with(".wrl.gz") || name.ends_with(".wrz")) worlds.push_back(entry.path());
  }
  std::sort(worlds.begin(), worlds.end());
  return worlds;
}

// The .wrl worlds of a folder of tests/worlds.
std::vector<fs::path> wrlWorlds(char const* folder) {
  std::vector<fs::path> worlds;
  for (auto const& entry : fs::directory_iterator(fs::path(HALVORN_TEST_WORLDS_DIR) / folder))
    if (entry.path().extension() == ".wrl") worlds.push_back(entry.path());
  std::sort(worlds.begin(), worlds.end());
  return worlds;
}

// A world's "# expect: ..." line, "" without one.
std::string expectLine(fs::path const& world) {
  std::ifstream in(world);
  std::stringstream text;
  text << in.rdbuf();
  std::string const all = text.str();
  size_t const start = all.find("# expect: ");
  return start == std::string::npos ? "" : all.substr(start, all.find('\n', start) - start);
}

// The text in the first pair of double quotes, "" without one.
std::string quotedIn(std::string const& line) {
  size_t const open = line.find('"');
  size_t const close = open == std::string::npos ? open : line.find('"', open + 1);
  return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

// "... parsing 'x' at line N: message" is logged as "... at line N of '<url>': message", and
// a node's "message, in Inline at line N" as "... at line N of '<url>'": the part up to the
// URL, and the part from its end.
std::pair<std::string, std::string> aroundTheURL(std::string const& message) {
  size_t const colon = message.find(": ", message.find(" at line "));
  if (colon == std::string::npos) return {message + " of '", "'"};
  return {message.substr(0, colon) + " of '", "': " + message.substr(colon + 2)};
}

TEST(HalvornCommandTest, EveryGoodWorldLoadsWithoutErrors) {
  std::vector<fs::path> const worlds = goodWorlds();
  ASSERT_FALSE(worlds.empty());
  for (fs::path const& world : worlds) {
    Result const run = halvorn({"--time", "2", world.string()});
    EXPECT_EQ(run.status, 0) << world << "\n" << run.log;
    EXPECT_TRUE(isSummary(lastLine(run.log))) << world << "\n" << run.log;
    EXPECT_EQ(lastLine(run.log).rfind("errors: 0,", 0), 0u) << world << "\n" << run.log;
  }
}

TEST(HalvornCommandTest, ATruncatedWorldFailsWithItsParseError) {
  Result const run = halvorn({std::string(HALVORN_TEST_WORLDS_DIR) + "/bad/truncated.wrl"});
  EXPECT_EQ(run.status, 1);
  // The file's own last line (its seventh, without a line break), and the node it leaves open.
  EXPECT_NE(run.log.find("error: Unexpected end of file at line 7 of '"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("; Coordinate at line 6 is left open\n"), std::string::npos) << run.log;
  EXPECT_TRUE(isSummary(lastLine(run.log))) << run.log;

  // A good world cut off in the middle of a node.
  std::ifstream in(std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl", std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  std::string const text = whole.str();
  fs::path const cut = fs::temp_directory_path() / ("halvorn_cut_" + std::to_string(::getpid()) + ".wrl");
  std::ofstream(cut, std::ios::binary) << text.substr(0, text.size() / 2);
  Result const cutRun = halvorn({cut.string()});
  fs::remove(cut);
  EXPECT_EQ(cutRun.status, 1);
  EXPECT_NE(cutRun.log.find("error: Unexpected end of file"), std::string::npos) << cutRun.log;
}

TEST(HalvornCommandTest, UsageErrorsExitWithTwo) {
  for (std::vector<std::string> const& args : std::vector<std::vector<std::string>>{
           {}, {"--time"}, {"--time", "soon", "w.wrl"}, {"--param", "Nope=1", "w.wrl"}, {"a.wrl", "b.wrl"}}) {
    Result const run = halvorn(args);
    EXPECT_EQ(run.status, 2) << run.log;
    EXPECT_NE(run.log.find("usage: halvorn [--time SECONDS] [--size WxH] [--snapshot FILE.png] [--param NAME=VALUE]... WORLD"),
              std::string::npos);
  }
}

TEST(HalvornCommandTest, AWorldThatCannotBeReadFails) {
  Result const run = halvorn({"/nonexistent/world.wrl"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(isSummary(lastLine(run.log))) << run.log;
}

TEST(HalvornCommandTest, UrlListsThatBeginWithAMailLinkGoOnToTheirNextEntry) {
  Result const run = halvorn({std::string(HALVORN_TEST_WORLDS_DIR) + "/good/mail_links.wrl"});
  EXPECT_EQ(run.status, 0) << run.log;
  // The mail link is no failure to tell: the next entry is taken without a line.
  EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 0") << run.log;
}

TEST(HalvornCommandTest, WorldsThatCannotBeReadSayWhy) {
  std::string const folder = std::string(HALVORN_TEST_WORLDS_DIR) + "/good";
  struct Case {
    std::string world;
    std::string message;
  } const cases[] = {
      {"/nonexistent/world.wrl", "warning: cannot open '/nonexistent/world.wrl': no such file\n"},
      {folder, "warning: '" + folder + "' is a folder\n"},
  };
  for (Case const& c : cases) {
    Result const run = halvorn({c.world});
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_NE(run.log.find(c.message), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("File is empty"), std::string::npos) << run.log;
    EXPECT_TRUE(isSummary(lastLine(run.log))) << run.log;
  }
}

TEST(HalvornCommandTest, ACompressedWorldStopsAtTheDownloadLimit) {
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/bad/blanks.wrz";
  Result const run = halvorn({world}, {"HALVORN_DOWNLOAD_LIMIT=1M"});
  EXPECT_EQ(run.status, 1) << run.log;
  EXPECT_NE(run.log.find("error: 'file://" + world + "' decompresses to more than 1048576 bytes"), std::string::npos)
      << run.log;
  EXPECT_TRUE(isSummary(lastLine(run.log))) << run.log;
}

// A world that breaks a rule the parser lets pass loads, with its one warning; the
// warning names the world's URL after the line.
TEST(HalvornCommandTest, WarnedWorldsLoadWithTheirOneWarning) {
  std::vector<fs::path> const worlds = wrlWorlds("warned");
  ASSERT_FALSE(worlds.empty());
  for (fs::path const& world : worlds) {
    std::string const expected = quotedIn(expectLine(world));
    Result const run = halvorn({"--time", "2", world.string()});
    EXPECT_EQ(run.status, 0) << world << "\n" << run.log;
    EXPECT_EQ(lastLine(run.log), expected.empty() ? "errors: 0, warnings: 0" : "errors: 0, warnings: 1")
        << world << "\n" << run.log;
    if (expected.empty()) continue;
    auto const [where, what] = aroundTheURL(expected);
    size_t const at = run.log.find("warning: " + where);
    ASSERT_NE(at, std::string::npos) << world << "\n" << run.log;
    size_t const end = run.log.find('\n', at);
    std::string const line = run.log.substr(at, end - at);
    EXPECT_NE(line.find(world.filename().string() + what), std::string::npos) << line;
  }
}

// Three images that each declare two gigabytes: each is refused at its line, nothing
// that size is held, and the rest of the world loads.
TEST(HalvornCommandTest, HugeDeclaredImagesAreRefusedAtTheirLines) {
  fs::path const world = fs::temp_directory_path() / ("halvorn_images_" + std::to_string(::getpid()) + ".wrl");
  std::ofstream(world) << "#VRML V2.0 utf8\n"
                          "Shape { appearance Appearance { texture PixelTexture { image 46340 46340 1 } } geometry Box { } }\n"
                          "Shape { appearance Appearance { texture PixelTexture { image 46340 46340 1 } } geometry Box { } }\n"
                          "Shape { appearance Appearance { texture PixelTexture { image 46340 46340 1 } } geometry Box { } }\n"
                          "Shape { appearance Appearance { texture PixelTexture { image 2 1 1 0xFF 0x00 } } geometry Box { } }\n";
  Result const run = halvorn({"--time", "2", world.string()});
  fs::remove(world);
  EXPECT_EQ(run.status, 1) << run.log;
  for (int line = 2; line <= 4; ++line) {
    std::string const expected = "error: Error parsing 'image' at line " + std::to_string(line) + " of '";
    EXPECT_NE(run.log.find(expected), std::string::npos) << expected << "\n" << run.log;
  }
  EXPECT_NE(run.log.find("SFImage 46340 x 46340 x 1 is larger than the largest image the player takes"),
            std::string::npos)
      << run.log;
  EXPECT_EQ(lastLine(run.log), "errors: 3, warnings: 0") << run.log;
}

// A field declared twice in a PROTO or Script interface is told with its file and line,
// as the parser's other warnings are.
TEST(HalvornCommandTest, DuplicateInterfaceFieldsNameFileAndLine) {
  fs::path const world = fs::temp_directory_path() / ("halvorn_duplicates_" + std::to_string(::getpid()) + ".wrl");
  std::ofstream(world, std::ios::binary) << "#VRML V2.0 utf8\n"
                                            "PROTO P [ field SFInt32 a 1\n"
                                            "  field SFInt32 a 2 ] { Group { } }\n"
                                            "DEF S Script { field SFInt32 b 0\n"
                                            "  field SFInt32 b 1 url \"javascript: function initialize() { }\" }\n"
                                            "P { }\n";
  Result const run = halvorn({world.string()});
  std::string const file = "'file://" + world.string() + "'";
  fs::remove(world);
  for (std::string const& where : {"'a' at line 3 of " + file + ": duplicate field 'a'",
                                   "'b' at line 5 of " + file + ": duplicate field 'b'"})
    EXPECT_NE(run.log.find("warning: Warning parsing " + where +
                           " ignored. Duplicate fields are not allowed and may cause unpredictable results\n"),
              std::string::npos)
        << where << "\n" << run.log;
  EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 2") << run.log;
}

TEST(HalvornCommandTest, PrototypesDoublingPastTheNodeLimitFailWithOneClearError) {
  // Each PROTO instances the one before twice: 2 to the power 40 nodes from 42 lines.
  std::string text = "#VRML V2.0 utf8\nPROTO P0 [ ] { Group { } }\n";
  for (int i = 1; i < 40; ++i)
    text += "PROTO P" + std::to_string(i) + " [ ] { P" + std::to_string(i - 1) + " { } P" + std::to_string(i - 1) +
            " { } }\n";
  text += "P39 { }\n";
  fs::path const world = fs::temp_directory_path() / ("halvorn_doubling_" + std::to_string(::getpid()) + ".wrl");
  std::ofstream(world, std::ios::binary) << text;
  Result const run = halvorn({world.string()}, {"HALVORN_NODE_LIMIT=2K"});
  fs::remove(world);
  EXPECT_EQ(run.status, 1) << run.log;
  EXPECT_NE(run.log.find("error: The world would hold more than 2000 nodes (HALVORN_NODE_LIMIT): an instance of 'P39' "
                         "is refused, and its file with it, at line 42 of '"),
            std::string::npos)
      << run.log;
  EXPECT_EQ(lastLine(run.log), "errors: 1, warnings: 0") << run.log;
}

TEST(HalvornCommandTest, AChainOfThousandsOfPrototypesFailsWithOneClearError) {
  // Each PROTO instances the one before: without a limit the build and the release of
  // the world nest once per PROTO and overflow the stack.
  std::string text = "#VRML V2.0 utf8\nPROTO P0 [ ] { Group { } }\n";
  for (int i = 1; i < 15000; ++i) text += "PROTO P" + std::to_string(i) + " [ ] { P" + std::to_string(i - 1) + " { } }\n";
  text += "P14999 { }\n";
  fs::path const world = fs::temp_directory_path() / ("halvorn_chain_" + std::to_string(::getpid()) + ".wrl");
  std::ofstream(world, std::ios::binary) << text;
  Result const run = halvorn({"--time", "2", world.string()});
  fs::remove(world);
  EXPECT_EQ(run.status, 1) << run.log;
  EXPECT_NE(run.log.find("error: PROTO instances nested more than 1000 deep: an instance of 'P13999' is left empty"),
            std::string::npos)
      << run.log;
  EXPECT_EQ(lastLine(run.log), "errors: 1, warnings: 0") << run.log;
}

// The whole load of every bad world, to its shutdown: it fails with its error, and under the
// sanitizers whatever the load read before the error is freed at exit.
TEST(HalvornCommandTest, EveryBadWorldFailsWithItsError) {
  std::vector<fs::path> const worlds = wrlWorlds("bad");
  ASSERT_FALSE(worlds.empty());
  for (fs::path const& world : worlds) {
    std::string const expect = expectLine(world);
    ASSERT_FALSE(expect.empty()) << world;
    std::string const quoted = quotedIn(expect);
    Result const run = halvorn({"--time", "2", world.string()});
    EXPECT_EQ(run.status, 1) << world << "\n" << run.log;
    EXPECT_TRUE(isSummary(lastLine(run.log))) << world << "\n" << run.log;
    std::string where;
    std::string what = quoted;
    if (expect.find("at the end of the file") != std::string::npos) {
      where = "Unexpected end of file at line ";
    } else if (quoted.find(" at line ") != std::string::npos) {
      std::tie(where, what) = aroundTheURL(quoted);
    } else {
      continue;  // a message the player words as a warning of its own
    }
    size_t const line = run.log.find("error: " + where);
    ASSERT_NE(line, std::string::npos) << world << "\n" << run.log;
    EXPECT_NE(run.log.substr(line, run.log.find('\n', line) - line).find(what), std::string::npos)
        << world << "\n" << run.log;
  }
}

// Errors that nodes report as the world starts: the world loads, the error is counted.
TEST(HalvornCommandTest, NodeErrorsOfBadWorldsAreReportedAsTheWorldStarts) {
  for (fs::path const& world : wrlWorlds("bad")) {
    std::string const expect = expectLine(world);
    if (expect.find("as the world starts") == std::string::npos) continue;
    Result const run = halvorn({"--time", "2", world.string()});
    EXPECT_EQ(run.status, 1) << world << "\n" << run.log;
    EXPECT_NE(run.log.find("error: " + quotedIn(expect) + "\n"), std::string::npos) << world << "\n" << run.log;
    EXPECT_EQ(lastLine(run.log), "errors: 1, warnings: 0") << world << "\n" << run.log;
  }
}

// The grouping and light worlds: nested Transforms, scoped and global lights, Transform2D
// and the layers load without a message of any kind; the mirrored Transform's negative
// scale is warned about once, as the steps meet it as a window's frames do.
TEST(HalvornCommandTest, GroupingAndLightWorldsLoadCleanly) {
  for (char const* name : {"nested_transforms.wrl", "scoped_lights.wrl", "transform_2d.wrl", "layered_groups.wrl"}) {
    std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/" + name;
    Result const run = halvorn({"--time", "2", world});
    EXPECT_EQ(run.status, 0) << world << "\n" << run.log;
    bool const mirrored = std::string(name) == "nested_transforms.wrl";
    EXPECT_EQ(lastLine(run.log), mirrored ? "errors: 0, warnings: 1" : "errors: 0, warnings: 0") << world << "\n"
                                                                                                   << run.log;
    if (mirrored) {
      EXPECT_NE(run.log.find("warning: Transform with illegal scale factor (-1.000000, 1.000000, 1.000000)"),
                std::string::npos)
          << run.log;
    }
  }
}

// Snapshots and windows.

// A PNG file's width and height from its header; {0, 0} when it is not a PNG.
std::pair<uint32_t, uint32_t> pngSize(fs::path const& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  if (in.gcount() != 24 || std::string(reinterpret_cast<char*>(header) + 1, 3) != "PNG") return {0, 0};
  auto word = [&](int at) {
    return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8 | header[at + 3];
  };
  return {word(16), word(20)};
}

class HalvornSnapshotTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("halvorn_snapshots_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string const good_ = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl";
  fs::path folder_;
};

TEST_F(HalvornSnapshotTest, SizeAndSnapshotUsageErrorsNameTheProblem) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  std::vector<Case> const cases = {
      {{"--size", "640", good_}, "'640'"},         {{"--size", "0x10", good_}, "'0x10'"},
      {{"--size", "10x-1", good_}, "'10x-1'"},     {{"--size", "5000x10", good_}, "'5000x10'"},
      {{"--size", "axb", good_}, "'axb'"},         {{good_, good_}, "only one WORLD"},
      {{good_, "--snapshot"}, "--snapshot needs a FILE.png"},
  };
  for (Case const& c : cases) {
    Result const run = halvorn(c.args);
    EXPECT_EQ(run.status, 2) << c.named << "\n" << run.log;
    EXPECT_NE(run.log.find("halvorn: "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(c.named), std::string::npos) << run.log;
  }
  // Nothing was written for any of them.
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(HalvornSnapshotTest, ASnapshotHasTheSizeAsked) {
  fs::path const shot = folder_ / "geometry.png";
  Result const run = halvorn({"--size", "320x240", "--snapshot", shot.string(), good_});
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 0") << run.log;
  EXPECT_EQ(pngSize(shot), std::make_pair(320u, 240u));
  // The default size; an existing file is replaced, and no temporary file stays behind.
  Result const again = halvorn({"--snapshot", shot.string(), good_});
  EXPECT_EQ(again.status, 0) << again.log;
  EXPECT_EQ(pngSize(shot), std::make_pair(640u, 480u));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(HalvornSnapshotTest, FailedSnapshotsWriteNothing) {
  fs::path const config = folder_ / "norender-config";
  fs::create_directories(config);
  std::ofstream(config / "HalvornPlayer1.0") << "renderer=NoRender\n";
  fs::path const shot = folder_ / "out" / "w.png";
  fs::create_directories(shot.parent_path());
  fs::path const missing = folder_ / "missing" / "w.png";
  struct Case {
    std::string what;
    fs::path file;
    std::string world;
    std::vector<std::string> environment;
    std::string logged;
  };
  std::vector<Case> const cases = {
      {"a missing folder", missing, good_, {}, "error: Unable to write the snapshot '" + missing.string() + "'"},
      {"a world that does not load", shot, std::string(HALVORN_TEST_WORLDS_DIR) + "/bad/truncated.wrl", {},
       "No snapshot written to '" + shot.string() + "': the world logged errors"},
      {"the NoRender back-end", shot, good_, {"HALVORN_CONFIG=" + config.string()}, "NoRender back-end draws no pictures"},
      {"back-ends that cannot draw", shot, good_,
       {"HALVORN_CONFIG=" + (folder_ / "inert-config").string(),
        "HALVORN_LIBRARY_PATH=" + std::string(HALVORN_TEST_VIEW_LIBS) + "/inert"},
       "fatal: No renderers available."},
  };
  for (Case const& c : cases) {
    Result const run = halvorn({"--snapshot", c.file.string(), c.world}, c.environment);
    EXPECT_EQ(run.status, 1) << c.what << "\n" << run.log;
    EXPECT_NE(run.log.find(c.logged), std::string::npos) << c.what << "\n" << run.log;
    EXPECT_FALSE(fs::exists(c.file)) << c.what;
    EXPECT_TRUE(fs::is_empty(shot.parent_path())) << c.what;
  }
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

// A window that cannot be opened ends the run whether it was asked for by DISPLAY or by
// HALVORN_DISPLAY; a snapshot needs no display. A snapshot name that is not a PNG file's
// is refused before anything runs.
TEST_F(HalvornSnapshotTest, UnusableDisplaysAndSnapshotNamesEndTheRun) {
  fs::path const jpeg = folder_ / "out.jpg";
  fs::path const png = folder_ / "out.png";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int status;
    std::string logged;
  };
  std::vector<Case> const cases = {
      {{good_}, {"HALVORN_DISPLAY=", "DISPLAY=:65000"}, 1,
       "error: The X display (DISPLAY ':65000') cannot be opened; use --snapshot FILE.png, or "
       "HALVORN_DISPLAY=headless to run without a window\n"},
      {{good_}, {"HALVORN_DISPLAY=x11", "DISPLAY=:65000"}, 1,
       "error: HALVORN_DISPLAY is x11 but the X display (DISPLAY ':65000') cannot be used\n"},
      {{"--snapshot", jpeg.string(), good_}, {}, 2,
       "halvorn: --snapshot writes PNG files: '" + jpeg.string() + "' does not end in .png\n"},
      {{"--snapshot", (folder_ / "out").string(), good_}, {}, 2, "does not end in .png"},
      {{"--snapshot", (folder_ / ".png").string(), good_}, {}, 2, "does not end in .png"},
      {{"--snapshot", png.string(), good_}, {"HALVORN_DISPLAY=", "DISPLAY=:65000"}, 0, "errors: 0, warnings: 0\n"},
  };
  for (Case const& c : cases) {
    Result const run = halvorn(c.args, c.environment);
    EXPECT_EQ(run.status, c.status) << c.logged << "\n" << run.log;
    EXPECT_NE(run.log.find(c.logged), std::string::npos) << c.logged << "\n" << run.log;
    if (c.status == 1) {
      EXPECT_NE(lastLine(run.log), "errors: 0, warnings: 0") << run.log;
    }
  }
  EXPECT_FALSE(fs::exists(jpeg));
  EXPECT_TRUE(fs::exists(png));
}

// The command's own output (stdout), for --help and --version.
Result printed(std::vector<std::string> const& args) {
  std::string command = "timeout 60 " + shellQuoted(HALVORN_COMMAND);
  for (std::string const& arg : args) command += " " + shellQuoted(arg);
  Result result;
  FILE* const pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.log.append(buffer, n);
  int const status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(HalvornCommandTest, HelpDescribesEveryOptionAndVersionNamesThePlayer) {
  for (char const* asked : {"--help", "-h"}) {
    Result const help = printed({asked});
    EXPECT_EQ(help.status, 0) << asked;
    // Each option with what it does and its default.
    for (char const* text :
         {"usage: halvorn [--time SECONDS] [--size WxH] [--snapshot FILE.png] [--param NAME=VALUE]... WORLD",
          "  --time SECONDS ", "world time to run", "(default 0)", "  --size WxH ", "(default 640x480)",
          "  --snapshot FILE.png ", "(default: no snapshot)", "  --param NAME=VALUE ", "VisibleUI=true|false",
          "VRML-BACKGROUND-COLOR=#RRGGBB", "(default: none)", "  --version ",
          // The exit status and the environment.
          "Exit status:", "  0  the world was built", "  1  the world did not load", "  2  a usage error",
          "Environment:", "  DISPLAY ", "  HALVORN_DISPLAY ", "  HALVORN_CONFIG ", "  HALVORN_LOG_STDERR=1 ",
          "  HALVORN_TRACE=1 ", "  HALVORN_DOWNLOAD_LIMIT ", "  HALVORN_GEOMETRY_LIMIT ", "  HALVORN_NODE_LIMIT ",
          "  HALVORN_AUDIO ", "  HALVORN_MIDI ", "  HALVORN_SOUNDFONT "})
      EXPECT_NE(help.log.find(text), std::string::npos) << asked << ": " << text << "\n" << help.log;
  }
  Result const version = printed({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.log, "halvorn (HalvornPlayer) 1.0\n");
  // Asked for with a world, they still print and run nothing.
  EXPECT_EQ(printed({"--version", "/nonexistent.wrl"}).log, version.log);
}

// Primitives that cannot be drawn are each reported once as they are first drawn; the
// world still loads and the picture is written.
TEST(HalvornCommandTest, InvalidPrimitivesWarnOnceEachAndDrawNothing) {
  fs::path const shot = fs::temp_directory_path() / ("halvorn_invalid_primitives_" + std::to_string(::getpid()) + ".png");
  Result const run = halvorn({"--snapshot", shot.string(), std::string(HALVORN_TEST_WORLDS_DIR) + "/good/invalid_primitives.wrl"});
  fs::remove(shot);
  EXPECT_EQ(run.status, 0) << run.log;
  for (char const* warning : {"Box has invalid size (0 1 1)", "Sphere has invalid radius (-1.000000)",
                              "Cone has invalid radius (1.000000) or height (0.000000)",
                              "Cylinder has invalid radius (-2.000000) or height (2.000000)",
                              "Circle has invalid radius (0.000000)", "Rectangle has invalid size (2 -1)"}) {
    // Each names its node after the message.
    std::string const line = std::string("warning: ") + warning + ", in ";
    size_t const at = run.log.find(line);
    EXPECT_NE(at, std::string::npos) << warning << "\n" << run.log;
    EXPECT_EQ(run.log.find(line, at + 1), std::string::npos) << "once: " << warning;
  }
  EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 6") << run.log;
}

// The animated worlds run their clocks through --time without a message of any kind.
TEST(HalvornCommandTest, AnimatedWorldsRunCleanly) {
  for (char const* name : {"bouncing_set.wrl", "morphing_coordinates.wrl"}) {
    std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/" + name;
    Result const run = halvorn({"--time", "5", world});
    EXPECT_EQ(run.status, 0) << world << "\n" << run.log;
    EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 0") << world << "\n" << run.log;
  }
}

}  // namespace

// Viewpoint and NavigationInfo worlds, also opened at a Viewpoint named after "#": a name
// that is no Viewpoint, or no node at all, is warned about and the world still plays.
TEST(HalvornCommandTest, BindableWorldsLoadCleanlyAndWarnOfWrongViewpointNames) {
  std::string const good = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/";
  struct Case {
    std::string world;
    char const* warned;
  };
  std::vector<Case> const cases = {
      {good + "viewpoints_turned.wrl", nullptr},
      {good + "viewpoints_turned.wrl#Side", nullptr},
      {good + "navigation_headlight_off.wrl", nullptr},
      {good + "viewpoints_turned.wrl#LeftEnd", "Anchor tried to jump to non-Viewpoint node named LeftEnd"},
      {good + "viewpoints_turned.wrl#Nowhere", "Viewpoint node named 'Nowhere' not found"},
  };
  for (Case const& c : cases) {
    Result const run = halvorn({"--time", "2", c.world});
    EXPECT_EQ(run.status, 0) << c.world << "\n" << run.log;
    EXPECT_EQ(lastLine(run.log), c.warned != nullptr ? "errors: 0, warnings: 1" : "errors: 0, warnings: 0")
        << c.world << "\n" << run.log;
    if (c.warned != nullptr) {
      EXPECT_NE(run.log.find(c.warned), std::string::npos) << c.world << "\n" << run.log;
    }
  }
}

// Height fields and sweeps with bad values: each bad grid is reported as it is first drawn,
// nothing is refused as an error, and the picture is written.
TEST(HalvornCommandTest, BadGridsAndSweepsWarnAndStillDraw) {
  fs::path const shot = fs::temp_directory_path() / ("halvorn_bad_grids_" + std::to_string(::getpid()) + ".png");
  Result const run = halvorn(
      {"--snapshot", shot.string(), std::string(HALVORN_TEST_WORLDS_DIR) + "/good/bad_grids_and_sweeps.wrl"});
  bool const written = fs::exists(shot);
  fs::remove(shot);
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(written);
  for (char const* message : {"ElevationGrid has too few height values for dimensions 100000, 100000",
                              "ElevationGrid has too few height values for dimensions 65536, 65536",
                              "ElevationGrid has illegal dimensions (-3 x 2)",
                              "ElevationGrid has illegal spacing (0, -1)",
                              "ElevationGrid has too few colors (1) for 3 x 3 grid with color per vertex",
                              "ElevationGrid has too few normals (1) for 3 x 3 grid with normal per vertex",
                              "Extrusion scale is -1.000000. It must be greater than or equal to 0.0"})
    EXPECT_NE(run.log.find(message), std::string::npos) << message << "\n" << run.log;
  EXPECT_EQ(lastLine(run.log).rfind("errors: 0,", 0), 0u) << run.log;
}

// The textured world reads its PNG, JPEG and GIF files beside it without a message.
TEST(HalvornCommandTest, TexturedWorldReadsItsImagesCleanly) {
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/textures.wrl";
  Result const run = halvorn({"--time", "2", world});
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 0") << run.log;
}

// The Switch, LOD, Billboard and DividingPlane worlds play without a message of any kind,
// also from each of their named Viewpoints.
TEST(HalvornCommandTest, ChoosingAndTurningGroupWorldsRunCleanly) {
  std::string const good = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/";
  for (char const* name : {"switch.wrl", "lod.wrl", "lod.wrl#Middle", "lod.wrl#Far", "billboard.wrl",
                           "billboard.wrl#Side", "dividing_plane.wrl", "dividing_plane.wrl#Behind"}) {
    Result const run = halvorn({"--time", "2", good + name});
    EXPECT_EQ(run.status, 0) << name << "\n" << run.log;
    EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 0") << name << "\n" << run.log;
  }
}

// The worlds of what surrounds the scene play cleanly.
TEST(HalvornCommandTest, BackgroundFogAndFrontToBackWorldsLoadCleanly) {
  std::string const good = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/";
  struct Case {
    char const* world;
    char const* warnings;
  };
  std::vector<Case> const cases = {
      {"background_bands.wrl", "errors: 0, warnings: 0"},  {"background_turned.wrl", "errors: 0, warnings: 0"},
      {"background_faces.wrl", "errors: 0, warnings: 0"},  {"fog_linear.wrl", "errors: 0, warnings: 0"},
      {"fog_exponential.wrl", "errors: 0, warnings: 0"},   {"front_to_back.wrl", "errors: 0, warnings: 0"},
  };
  for (Case const& c : cases) {
    Result const run = halvorn({"--time", "2", good + c.world});
    EXPECT_EQ(run.status, 0) << c.world << "\n" << run.log;
    EXPECT_EQ(lastLine(run.log), c.warnings) << c.world << "\n" << run.log;
  }
}

// Face images: each URL of a face that fails is one warning naming it and the Background;
// a file that is no image is reported and the next URL of the list is taken.
TEST(HalvornCommandTest, BackgroundFacesReportFailedUrlsAndMoveOnPastFilesThatAreNoImages) {
  fs::path const folder = fs::temp_directory_path() / ("halvorn_faces_" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "not_an_image.png") << "plain text, not a picture\n";
  std::string const good = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/sky_front.png";
  std::ofstream(folder / "faces.wrl") << "#VRML V2.0 utf8\n"
                                      << "Background {\n"
                                      << "  leftUrl [ \"gone_1.png\", \"gone_2.png\" ]\n"
                                      << "  frontUrl [ \"not_an_image.png\", \"" << good << "\" ]\n"
                                      << "}\n";
  Result const run = halvorn({"--time", "2", (folder / "faces.wrl").string()});
  fs::remove_all(folder);
  auto count = [&](std::string const& text) {
    size_t found = 0;
    for (size_t at = run.log.find(text); at != std::string::npos; at = run.log.find(text, at + 1)) ++found;
    return found;
  };
  std::string const background = ", in Background at line 2 of 'file://" + (folder / "faces.wrl").string() + "'";
  for (char const* gone : {"gone_1.png", "gone_2.png"})
    EXPECT_EQ(count("warning: cannot open '" + (folder / gone).string() + "': no such file" + background), 1u)
        << run.log;
  EXPECT_EQ(count("warning: Unknown image format 'file://" + (folder / "not_an_image.png").string() +
                  "' for frontUrl" + background),
            1u)
      << run.log;
  EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 3") << run.log;
  EXPECT_EQ(run.status, 0) << run.log;
}

// A world placing another file twice through Inline plays without a message.
TEST(HalvornCommandTest, InlinedFilesPlayCleanly) {
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/inline.wrl";
  Result const run = halvorn({"--time", "2", world});
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 0") << run.log;
}

// The Anchor world plays without a message, also opened at the Viewpoint its link names.
TEST(HalvornCommandTest, AnchorWorldPlaysCleanly) {
  std::string const good = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/";
  for (char const* name : {"anchor.wrl", "anchor.wrl#Far"}) {
    Result const run = halvorn({"--time", "2", good + name});
    EXPECT_EQ(run.status, 0) << name << "\n" << run.log;
    EXPECT_EQ(lastLine(run.log), "errors: 0, warnings: 0") << name << "\n" << run.log;
  }
}

// What a user reads on the console: each message a table row with its level, how many
// times it appears and the summary that counts it. Traces show only when asked for.
TEST(HalvornCommandTest, EachMessageCarriesItsLevelAndIsCounted) {
  fs::path const folder = fs::temp_directory_path() / ("halvorn_messages_" + std::to_string(::getpid()));
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "empty.wrl").flush();
  std::string const url = "file://" + folder.string();
  struct Row {
    char const* what;
    std::string world;  // the text after the header line
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string line;  // a whole line of the log
    size_t times;
    std::string summary;
  };
  std::string const textures = "Shape { appearance Appearance { texture ImageTexture { url [ \"missing.png\" "
                               "\"missing.gif\" ] } } geometry Box { } }\n";
  std::string const curve =
      "DEF T TimeSensor { loop TRUE }\n"
      "DEF C CurveInterpolator { key [ 0, 0.25, 0.5, 0.75, 1 ] keyValue [ 0 0 0, 1 0 0, 2 0 0, 3 0 0, 4 0 0 ] "
      "tangentValue [ 0 0 0 ] }\n"
      "ROUTE T.fraction_changed TO C.set_fraction\n";
  std::string const box = "Shape { geometry DEF Flat Box { size 0 1 1 } }\nShape { geometry Box { size 1 -1 1 } }\n";
  std::vector<Row> const rows = {
      {"a file of a list that cannot be read", textures, {"--time", "1"}, {},
       "warning: cannot open '" + folder.string() + "/missing.png': no such file, in ImageTexture at line 2 of '" +
           url + "/w.wrl'",
       1, "errors: 0, warnings: 2"},
      {"the list goes on without a line of its own", textures, {"--time", "1"}, {}, "Trying next URL in list.", 0,
       "errors: 0, warnings: 2"},
      {"the fetch that ended is no line of its own", textures, {"--time", "1"}, {},
       "Abort fetch: " + url + "/missing.png", 0, "errors: 0, warnings: 2"},
      {"but a trace", textures, {"--time", "1"}, {"HALVORN_TRACE=1"}, "trace: Abort fetch: " + url + "/missing.png", 1,
       "errors: 0, warnings: 2"},
      {"an empty file names itself", "Inline { url \"empty.wrl\" }\n", {"--time", "1"}, {},
       "error: File is empty: '" + url + "/empty.wrl'", 1, "errors: 1, warnings: 0"},
      {"a missing file is not empty", "Inline { url \"gone.wrl\" }\n", {"--time", "1"}, {},
       "warning: cannot open '" + folder.string() + "/gone.wrl': no such file" + ", in Inline at line 2 of '" + url + "/w.wrl'", 1,
       "errors: 0, warnings: 1"},
      {"a URL's line break and terminal commands stay escapes on its line",
       "Inline { url \"gone\n\x1b[2J.wrl\" }\n", {"--time", "1"}, {},
       "warning: cannot open '" + folder.string() + "/gone\\n\\x1B[2J.wrl': no such file" + ", in Inline at line 2 of '" + url + "/w.wrl'", 1,
       "errors: 0, warnings: 1"},
      {"nor is a folder", "Inline { url \"sub\" }\n", {"--time", "1"}, {},
       "warning: '" + folder.string() + "/sub' is a folder" + ", in Inline at line 2 of '" + url + "/w.wrl'", 1, "errors: 0, warnings: 1"},
      {"the counts that differ, and the node", curve, {"--time", "1"}, {},
       "warning: CurveInterpolator: # tangentValues (1)  != 2x (# keys (5) - 1), in CurveInterpolator 'C' at line 3 "
       "of '" + url + "/w.wrl'",
       1, "errors: 0, warnings: 1"},
      {"a node with a DEF name", box, {"--snapshot", (folder / "w.png").string()}, {},
       "warning: Box has invalid size (0 1 1), in Box 'Flat' at line 2 of '" + url + "/w.wrl'", 1,
       "errors: 0, warnings: 2"},
      {"and one without", box, {"--snapshot", (folder / "w.png").string()}, {},
       "warning: Box has invalid size (1 -1 1), in Box at line 3 of '" + url + "/w.wrl'", 1, "errors: 0, warnings: 2"},
      {"the player's own downloads", "Inline { url \"ftp://example.test/w.wrl\" }\n", {"--time", "1"}, {},
       "warning: Halvorn Player: cannot download 'ftp://example.test/w.wrl'", 1, "errors: 0, warnings: 1"},
      {"the back-end's banner is a trace", "Shape { geometry Box { } }\n", {"--snapshot", (folder / "w.png").string()},
       {}, "Current Graphics Renderer", 0, "errors: 0, warnings: 0"},
      {"shown when asked for", "Shape { geometry Box { } }\n", {"--snapshot", (folder / "w.png").string()},
       {"HALVORN_TRACE=1"}, "trace: Current Graphics Renderer", 1, "errors: 0, warnings: 0"},
      {"the echo of the process log is the one copy", "Inline { url \"gone.wrl\" }\n", {"--time", "1"},
       {"HALVORN_LOG_STDERR=1"},
       "[warning 0x800006d1] cannot open '" + folder.string() + "/gone.wrl': no such file" + ", in Inline at line 2 of '" + url + "/w.wrl'", 1,
       "errors: 0, warnings: 1"},
      {"and the console's is left out", "Inline { url \"gone.wrl\" }\n", {"--time", "1"}, {"HALVORN_LOG_STDERR=1"},
       "warning: cannot open '" + folder.string() + "/gone.wrl': no such file", 0, "errors: 0, warnings: 1"},
  };
  for (Row const& row : rows) {
    std::ofstream(folder / "w.wrl") << "#VRML V2.0 utf8\n" << row.world;
    std::vector<std::string> args = row.args;
    args.push_back((folder / "w.wrl").string());
    Result const run = halvorn(args, row.environment);
    size_t times = 0;
    std::istringstream lines(run.log);
    for (std::string line; std::getline(lines, line);) times += line == row.line ? 1 : 0;
    EXPECT_EQ(times, row.times) << row.what << ": " << row.line << "\n" << run.log;
    EXPECT_EQ(lastLine(run.log), row.summary) << row.what << "\n" << run.log;
    EXPECT_EQ(run.status, row.summary.starts_with("errors: 0,") ? 0 : 1) << row.what << "\n" << run.log;
  }
  fs::remove_all(folder);
}
