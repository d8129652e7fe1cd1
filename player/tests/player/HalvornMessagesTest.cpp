// What a user needs to know reaches the player's log once, at its level, and is counted
// in the closing line, whenever it happens: while the player starts as well as later.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HalvornRun.h"
#include "MachineHive.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder for worlds, configuration and snapshots, named by process id so
// that test programs running side by side do not meet. The tests walk their tables themselves and
// look for each expected line in the log.
class HalvornMessagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("halvorn_messages_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(HalvornMessagesTest, EachMessageIsOneLineAtItsLevelAndCounted) {
  // The same world serves all rows, so what differs between their logs comes from the
  // configuration, the options or the environment.
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl";
  // One path for all rows; the loop deletes the picture after each run.
  std::vector<std::string> const snapshot = {"--snapshot", (folder_ / "shot.png").string()};
  // Filled by position, so the order of the members is the order of the values in the rows.
  struct Case {
    std::string what;
    std::vector<std::string> options;  // before the world
    // Each row has its own, because a run can change it: a broken hive is moved aside and
    // replaced, and a later row would no longer find it broken.
    std::string config;                // the case's configuration folder, in the test's folder
    // Prepares the case's configuration folder and names the run's extra environment.
    std::function<std::vector<std::string>(fs::path const& config)> prepare;
    // Without a line end; the loop adds it when searching.
    std::vector<std::string> lines;  // each exactly once
    // Also catches what the lines do not list: an unexpected warning or error changes the count.
    std::string summary;
    int status;
  };
  // The renderer scan reads the machine hive first, before the player has a scene.
  auto const garbleHive = [](fs::path const& config) {
    // The loop makes the configuration folder, but the registry folder below it has to be made
    // here.
    fs::create_directories(config / "registry");
    std::ofstream(config / "registry" / "local_machine.hive") << "halvorn-registry 1\nkey \"SOFTWARE\nvalue\n";
    // No extra settings: the broken file alone causes the message.
    return std::vector<std::string>{};
  };
  // Builds the message for a row's configuration folder. The name passed must equal the row's
  // config value, or the path in the message would not be the one the player reads.
  auto const hiveLine = [this](char const* config) {
    fs::path const hive = folder_ / config / "registry" / "local_machine.hive";
    return "warning: Registry hive '" + hive.string() + "' is unreadable at line 2; kept as '" + hive.string() +
           ".corrupt' and replaced by a fresh one";
  };
  // The broken hive is run with a snapshot and as a console run, as the message must come out
  // either way. A row with warnings alone exits with 0; the two with errors exit with 1.
  std::vector<Case> const cases = {
      {"a registry hive that cannot be read", snapshot, "hive", garbleHive, {hiveLine("hive")},
       "errors: 0, warnings: 1", 0},
      {"a registry hive that cannot be read, in a console run", {"--time", "0"}, "consolehive", garbleHive,
       {hiveLine("consolehive")}, "errors: 0, warnings: 1", 0},
      {"a renderer entry that names a library that is gone", snapshot, "gone",
       [](fs::path const& config) {
         // Registers a renderer whose library path leads nowhere; the other renderers are still
         // there, so the snapshot succeeds with status 0.
         writeMachineHive(config, {{"SOFTWARE\\Halvorn\\KelRenderer\\1.0\\Sketch",
                                    {{"path", "/nonexistent/libsketch.so"}}}});
         return std::vector<std::string>{};
       },
       {"warning: Renderer 'Sketch' left out: its library '/nonexistent/libsketch.so' does not exist"},
       "errors: 0, warnings: 1", 0},
      {"a raster threads setting out of range", snapshot, "threads",
       [](fs::path const&) { return std::vector<std::string>{"HALVORN_RASTER_THREADS=9"}; },
       {"warning: HALVORN_RASTER_THREADS='9' is not a whole number from 1 to 8; the default, the core count (at most 8), "
        "is used"},
       "errors: 0, warnings: 1", 0},
      {"a renderer preference that cannot be opened", snapshot, "missing",
       [](fs::path const& config) {
         // The preference names a renderer that is not registered. The player logs two errors and
         // then a warning as it falls back to one that draws nothing.
         std::ofstream(config / "HalvornPlayer1.0") << "renderer=Missing\n";
         return std::vector<std::string>{};
       },
       {"error: Failed to load requested renderer Missing.  Check Installation", "error: Unable to open renderer",
        "warning: Loading Nonrendering Renderer: the renderer 'Missing' could not be opened"},
       "errors: 2, warnings: 1", 1},
      {"no back-end that draws", snapshot, "norender",
       [this](fs::path const&) {
         // A Direct3D library that cannot register comes first; NoRender is the one left.
         fs::path const libraries = folder_ / "libraries";
         // A folder of its own with a single link, so that the search path offers this one library
         // from the test's view libraries and none of its neighbours.
         fs::create_directories(libraries);
         fs::create_symlink(std::string(HALVORN_TEST_VIEW_LIBS) + "/inert/libkel11_d3d.so",
                            libraries / "libkel11_d3d.so");
         // Goes up two levels from the command and into lib: a command at /a/bin/x gives /a/lib.
         return std::vector<std::string>{"HALVORN_LIBRARY_PATH=" + libraries.string() + ":" +
                                         fs::path(HALVORN_COMMAND).parent_path().parent_path().string() + "/lib"};
       },
       {"warning: Loading Nonrendering Renderer: no renderer that draws is available",
        "error: Unable to write the snapshot '" + (folder_ / "shot.png").string() +
            "': the NoRender back-end draws no pictures"},
       "errors: 1, warnings: 1", 1},
  };
  for (Case const& c : cases) {
    fs::path const config = folder_ / c.config;
    fs::create_directories(config);
    // Must come after the folder is made, as a stream does not create missing folders, and before
    // the run, which reads what it wrote.
    std::vector<std::string> environment = c.prepare(config);
    environment.push_back("HALVORN_CONFIG=" + config.string());
    std::vector<std::string> args = c.options;
    args.push_back(world);
    HalvornRun const run = runHalvorn(args, environment);
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.log;
    // Searching with the line end keeps a longer line from passing for the expected one, and a
    // count of exactly one catches a message that is repeated.
    for (std::string const& line : c.lines)
      EXPECT_EQ(occurrences(run.log, line + "\n"), 1u) << c.what << ": " << line << "\n" << run.log;
    EXPECT_EQ(occurrences(run.log, "fatal: "), 0u) << c.what << "\n" << run.log;
    // The line ends on both sides make sure the count stands as a whole line of its own.
    EXPECT_NE(run.log.find("\n" + c.summary + "\n"), std::string::npos) << c.what << "\n" << run.log;
    // Keeps one row's picture from being there in the next. Rows that write none are no problem:
    // removing a file that does not exist is not an error.
    fs::remove(folder_ / "shot.png");
  }
}

// Messages that once misled: each names the file, the line, the node and the field once,
// at one level, and is counted; a setting of the environment is not a world's fault.
TEST_F(HalvornMessagesTest, EachMessageNamesWhereOnceAtOneLevel) {
  // A full path, because the world that plays it is written to the test's folder and not beside
  // the sound.
  std::string const beep = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/beep.wav";
  std::string const header = "#VRML V2.0 utf8\n";
  // Unlike the rows of the test above, each brings its own world, and the environment is a plain
  // list with nothing to prepare.
  struct Case {
    std::string what;
    std::string world;                     // the world's text, after its header
    std::vector<std::string> environment;  // for this run only
    std::vector<std::string> options;      // before the world; a snapshot when empty
    // Each line exactly once, "WORLD_URL" standing for the world's file: URL.
    std::vector<std::string> lines;
    std::string summary;
    int status;
  };
  // A groundAngle of 1.5708 is slightly above pi/2, 1.570796, yet must pass without a warning,
  // while 1.6 must not. The Material used by two shapes is reported once for each bad field, not
  // once for each shape. The Script row runs to time 2 so that the TimeSensor sends cycleTime to
  // the eventIn without a function. In the Text row the bytes e9, followed by a space, and ff are
  // the two that are not UTF-8.
  std::vector<Case> const cases = {
      {"a file that ends inside a node",
       "DEF Top Transform {\n  children [\n    Shape { geometry Box { } }\n", {}, {},
       {"error: Unexpected end of file at line 4 of 'WORLD_URL': node name expected; Transform 'Top' at line 2 is left "
        "open"},
       "errors: 1, warnings: 0", 1},
      {"pi/2 as a world writes it is within the groundAngle range",
       "Background { groundAngle [ 1.5708 ] groundColor [ 0 0 0, 0 1 0 ] }\n", {}, {}, {},
       "errors: 0, warnings: 0", 0},
      {"a groundAngle beyond pi/2", "Background { groundAngle [ 1.6 ] groundColor [ 0 0 0, 0 1 0 ] }\n", {}, {},
       {"warning: Background groundAngle 1.6 is outside 0 to 1.5708, in Background at line 2 of 'WORLD_URL'"},
       "errors: 0, warnings: 1", 0},
      {"two bad fields of one Material, drawn by two shapes",
       "DEF M Material { diffuseColor 2 0 0 shininess -1 }\n"
       "Shape { appearance Appearance { material USE M } geometry Box { } }\n"
       "Shape { appearance Appearance { material USE M } geometry Sphere { } }\n",
       {}, {},
       {"warning: Material diffuseColor 2 0 0 is outside 0 to 1; it is drawn clamped to that range, in Material "
        "'M' at line 2 of 'WORLD_URL'",
        "warning: Material shininess -1 is outside 0 to 1; it is drawn clamped to that range, in Material 'M' at "
        "line 2 of 'WORLD_URL'"},
       "errors: 0, warnings: 2", 0},
      {"a script without the function of its eventIn",
       "DEF T TimeSensor { loop TRUE }\n"
       "DEF S Script { eventIn SFTime tick url \"javascript: function initialize() { }\" }\n"
       "ROUTE T.cycleTime TO S.tick\n",
       {}, {"--time", "2"},
       {"warning: No function for eventIn 'tick', in Script 'S' at line 3 of 'WORLD_URL'"},
       "errors: 0, warnings: 1", 0},
      {"text that is not UTF-8", "Shape { geometry Text { string \"caf\xe9 \xff\" } }\n", {}, {},
       {"warning: Text holds 2 bytes that are not UTF-8; each is shown as a space, in Text at line 2 of 'WORLD_URL'"},
       "errors: 0, warnings: 1", 0},
      {"an audio output that does not exist, with a Sound in the world",
       "Sound { source AudioClip { url \"" + beep + "\" loop TRUE } }\n", {"HALVORN_AUDIO=bogus"},
       {"--time", "1"},
       {"warning: HALVORN_AUDIO='bogus' is not null, wav:FILE or alsa; the default, null (no sound), is used"},
       "errors: 0, warnings: 1", 0},
      {"a screen setting that cannot be used", "Shape { geometry Box { } }\n", {"HALVORN_SCREEN=big"},
       {"--time", "0"},
       {"warning: HALVORN_SCREEN='big' is not WIDTHxHEIGHTxDEPTH (sides 1 to 16384, depth 1, 2, 4, 8, 16, 24 or "
        "32); the default, 1920x1080x32, is used"},
       "errors: 0, warnings: 1", 0},
      {"a load wait that cannot be used", "Shape { geometry Box { } }\n", {"HALVORN_LOAD_WAIT=soon"}, {},
       {"warning: HALVORN_LOAD_WAIT='soon' is not a number of seconds from 0 to 86400; the default, 60 s, is used"},
       "errors: 0, warnings: 1", 0},
      {"a script time-out that cannot be used, read in a Script's code",
       "DEF S Script { url \"javascript: function initialize() { }\" }\n", {"HALVORN_SCRIPT_TIMEOUT=fast"}, {},
       {"warning: HALVORN_SCRIPT_TIMEOUT='fast' is not a number of seconds above 0; the default, 5 s, is used"},
       "errors: 0, warnings: 1", 0},
      {"a geometry limit that cannot be used, read while a node builds",
       "Shape { geometry Extrusion { } }\n", {"HALVORN_GEOMETRY_LIMIT=lots"}, {},
       {"warning: HALVORN_GEOMETRY_LIMIT='lots' is not a count such as 4M; the default, 4M, is used"},
       "errors: 0, warnings: 1", 0},
  };
  for (Case const& c : cases) {
    // Every row writes the same file; opening it empties it first, so nothing of the previous
    // world remains.
    fs::path const world = folder_ / "world.wrl";
    std::ofstream(world, std::ios::binary) << header << c.world;
    std::string const url = "file://" + world.string();
    std::vector<std::string> args = c.options;
    // The default is set here and not in the table, as it needs the test's folder.
    if (args.empty()) args = {"--snapshot", (folder_ / "shot.png").string()};
    args.push_back(world.string());
    std::vector<std::string> environment = c.environment;
    // Shared by the rows, as none of them prepares a configuration.
    environment.push_back("HALVORN_CONFIG=" + (folder_ / "config").string());
    HalvornRun const run = runHalvorn(args, environment);
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.log;
    // A copy, since the placeholder is replaced in it.
    for (std::string line : c.lines) {
      // The 9 below is the length of "WORLD_URL". The search goes on behind the inserted URL.
      for (size_t at = line.find("WORLD_URL"); at != std::string::npos; at = line.find("WORLD_URL", at + url.size()))
        line.replace(at, 9, url);
      EXPECT_EQ(occurrences(run.log, line + "\n"), 1u) << c.what << ": " << line << "\n" << run.log;
    }
    // In the row that expects no line this is the main check: a single warning would turn
    // "warnings: 0" into another count.
    EXPECT_NE(run.log.find("\n" + c.summary + "\n"), std::string::npos) << c.what << "\n" << run.log;
    fs::remove(folder_ / "shot.png");
  }
}

}  // namespace
