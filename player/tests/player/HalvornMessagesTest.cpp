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
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl";
  std::vector<std::string> const snapshot = {"--snapshot", (folder_ / "shot.png").string()};
  struct Case {
    std::string what;
    std::vector<std::string> options;  // before the world
    std::string config;                // the case's configuration folder, in the test's folder
    // Prepares the case's configuration folder and names the run's extra environment.
    std::function<std::vector<std::string>(fs::path const& config)> prepare;
    std::vector<std::string> lines;  // each exactly once
    std::string summary;
    int status;
  };
  // The renderer scan reads the machine hive first, before the player has a scene.
  auto const garbleHive = [](fs::path const& config) {
    fs::create_directories(config / "registry");
    std::ofstream(config / "registry" / "local_machine.hive") << "halvorn-registry 1\nkey \"SOFTWARE\nvalue\n";
    return std::vector<std::string>{};
  };
  auto const hiveLine = [this](char const* config) {
    fs::path const hive = folder_ / config / "registry" / "local_machine.hive";
    return "warning: Registry hive '" + hive.string() + "' is unreadable at line 2; kept as '" + hive.string() +
           ".corrupt' and replaced by a fresh one";
  };
  std::vector<Case> const cases = {
      {"a registry hive that cannot be read", snapshot, "hive", garbleHive, {hiveLine("hive")},
       "errors: 0, warnings: 1", 0},
      {"a registry hive that cannot be read, in a console run", {"--time", "0"}, "consolehive", garbleHive,
       {hiveLine("consolehive")}, "errors: 0, warnings: 1", 0},
      {"a renderer entry that names a library that is gone", snapshot, "gone",
       [](fs::path const& config) {
         writeMachineHive(config, {{"SOFTWARE\\Halvorn\\KelRenderer\\1.0\\Sketch",
                                    {{"path", "/nonexistent/libsketch.so"}}}});
         return std::vector<std::string>{};
       },
       {"warning: Renderer 'Sketch' left out: its library '/nonexistent/libsketch.so' does not exist"},
       "errors: 0, warnings: 1", 0},
      {"a raster threads setting out of range", snapshot, "threads",
       [](fs::path const&) { return std::vector<std::string>{"HALVORN_RASTER_THREADS=9"}; },
       {"warning: rasterizer: HALVORN_RASTER_THREADS=\"9\" is not 1 to 8; using the core count"},
       "errors: 0, warnings: 1", 0},
      {"a renderer preference that cannot be opened", snapshot, "missing",
       [](fs::path const& config) {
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
         fs::create_directories(libraries);
         fs::create_symlink(std::string(HALVORN_TEST_VIEW_LIBS) + "/inert/libkel11_d3d.so",
                            libraries / "libkel11_d3d.so");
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
    std::vector<std::string> environment = c.prepare(config);
    environment.push_back("HALVORN_CONFIG=" + config.string());
    std::vector<std::string> args = c.options;
    args.push_back(world);
    HalvornRun const run = runHalvorn(args, environment);
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.log;
    for (std::string const& line : c.lines)
      EXPECT_EQ(occurrences(run.log, line + "\n"), 1u) << c.what << ": " << line << "\n" << run.log;
    EXPECT_EQ(occurrences(run.log, "fatal: "), 0u) << c.what << "\n" << run.log;
    EXPECT_NE(run.log.find("\n" + c.summary + "\n"), std::string::npos) << c.what << "\n" << run.log;
    fs::remove(folder_ / "shot.png");
  }
}

}  // namespace
