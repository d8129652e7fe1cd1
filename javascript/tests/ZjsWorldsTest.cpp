#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HalvornRun.h"

// Script worlds run by the player command with the Recorder node library: what each
// world's scripts send, line by line, and how bad scripts end.
namespace {

namespace fs = std::filesystem;

using Result = HalvornRun;

Result halvorn(std::string const& world, double seconds, std::vector<std::string> const& environment = {}) {
  std::vector<std::string> settings = {"HALVORN_LIBRARY_PATH=" + std::string(HALVORN_TEST_RECORDER_DIR) + ":" +
                                       HALVORN_TEST_MODULE_DIR};
  settings.insert(settings.end(), environment.begin(), environment.end());
  return runHalvorn({"--time", std::to_string(seconds), world}, settings);
}

std::vector<std::string> lines(std::string const& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The Recorder's lines of a log, without their event times.
std::vector<std::string> recorded(std::string const& log) {
  std::vector<std::string> out;
  for (std::string const& line : lines(log)) {
    size_t const at = line.find("Recorder ");
    if (at == std::string::npos) continue;
    std::string entry = line.substr(at);
    size_t const time = entry.rfind(" @");
    if (time != std::string::npos) entry.erase(time);
    out.push_back(entry);
  }
  return out;
}

// The "# <key>: " lines of a world file, after the key.
std::vector<std::string> tagged(fs::path const& world, std::string const& key) {
  std::ifstream in(world);
  std::vector<std::string> out;
  std::string line;
  std::string const prefix = "# " + key + ": ";
  while (std::getline(in, line))
    if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
  return out;
}

std::vector<fs::path> worlds(char const* folder) {
  std::vector<fs::path> out;
  for (auto const& entry : fs::directory_iterator(fs::path(HALVORN_TEST_WORLDS_DIR) / folder / "scripts"))
    if (entry.path().extension() == ".wrl" && !tagged(entry.path(), "record").empty()) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ZjsWorlds, GoodScriptWorldsSendWhatTheyRecord) {
  std::vector<fs::path> const all = worlds("good");
  ASSERT_FALSE(all.empty());
  for (fs::path const& world : all) {
    Result const run = halvorn(world.string(), 1);
    EXPECT_EQ(run.status, 0) << world << "\n" << run.log;
    EXPECT_EQ(recorded(run.log), tagged(world, "record")) << world << "\n" << run.log;
    for (std::string const& text : tagged(world, "log")) EXPECT_NE(run.log.find(text), std::string::npos) << world << ": " << text;
  }
}

TEST(ZjsWorlds, TheScriptWorldRunsWithoutErrors) {
  Result const run = halvorn(std::string(HALVORN_TEST_WORLDS_DIR) + "/good/script.wrl", 2);
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(run.log.find("[error"), std::string::npos) << run.log;
}

// Small limits (a world's "# env:" lines may set others); each world's bad script logs its
// message with name and line, the world's time runs out, and the witness script still
// records.
TEST(ZjsWorlds, BadScriptsAreStoppedAndReported) {
  std::vector<fs::path> const all = worlds("bad");
  ASSERT_FALSE(all.empty());
  for (fs::path const& world : all) {
    // A world's own settings come last, so they win.
    std::vector<std::string> settings = {"HALVORN_SCRIPT_TIMEOUT=0.5", "HALVORN_SCRIPT_MEMORY=8000000"};
    for (std::string const& setting : tagged(world, "env")) settings.push_back(setting);
    Result const run = halvorn(world.string(), 1, settings);
    std::vector<std::string> const expected = tagged(world, "expect");
    ASSERT_EQ(expected.size(), 1u) << world;
    // "{world}" stands for the world's file: URL, which the messages name with the line.
    std::string message = expected[0].substr(1, expected[0].size() - 2);
    if (size_t const at = message.find("{world}"); at != std::string::npos)
      message.replace(at, 7, "file://" + world.string());
    EXPECT_NE(run.log.find(message), std::string::npos) << world << "\n" << run.log;
    bool const warningOnly = world.stem() == "missing";
    EXPECT_EQ(run.status, warningOnly ? 0 : 1) << world << "\n" << run.log;
    EXPECT_EQ(recorded(run.log), tagged(world, "record")) << world << "\n" << run.log;
  }
}

// A memory limit too small for a script's setup (the heap, the prelude, the script's code)
// or for its first calls stops that script with an error naming the limit; the player goes
// on to the end of the world's time.
TEST(ZjsWorlds, HeapsTooSmallForTheirScriptAreErrors) {
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/scripts/create.wrl";
  for (char const* bytes : {"2000", "30000", "100000", "300000"}) {
    Result const run = halvorn(world, 1, {"HALVORN_SCRIPT_MEMORY=" + std::string(bytes)});
    EXPECT_EQ(run.status, 1) << bytes << "\n" << run.log;
    EXPECT_NE(run.log.find("memory limit of " + std::string(bytes) + " bytes"), std::string::npos) << bytes << "\n"
                                                                                                << run.log;
  }
}

// Scripts whose single steps are slow (a string copied again at each step, a parse of a
// large text) stop at their budget, in a console run and a snapshot run alike, and are
// reported at the line where they stood. A run that did not stop is ended by the run's
// own time limit and fails here.
TEST(ZjsWorlds, SlowStepsStopAtTheirBudget) {
  struct Case {
    char const* world;
    char const* budget;  // long enough for the large text to be made first
  };
  // A sanitizer slows the making of the large text as much as its parse.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  char const* const largeTextBudget = "8";
#else
  char const* const largeTextBudget = "2";
#endif
  std::string const folder = std::string(HALVORN_TEST_WORLDS_DIR) + "/bad/scripts/";
  std::string const snapshot = (fs::temp_directory_path() / ("zjs_slow_" + std::to_string(getpid()) + ".png")).string();
  for (Case const c : {Case{"slow_steps.wrl", "0.3"}, Case{"large_text.wrl", largeTextBudget}}) {
    std::string const world = folder + c.world;
    // The large text's million nodes are more than a world holds by default: the deadline,
    // not the node limit, is what stops it here.
    std::vector<std::string> const settings = {"HALVORN_SCRIPT_TIMEOUT=" + std::string(c.budget),
                                               "HALVORN_LIBRARY_PATH=" + std::string(HALVORN_TEST_MODULE_DIR),
                                               "HALVORN_NODE_LIMIT=2M"};
    std::vector<std::string> const expected = tagged(world, "expect");
    ASSERT_EQ(expected.size(), 1u) << world;
    std::string message = "error: " + expected[0].substr(1, expected[0].size() - 2) + "\n";
    if (size_t const at = message.find("{world}"); at != std::string::npos)
      message.replace(at, 7, "file://" + world);
    if (size_t const at = message.find("{budget}"); at != std::string::npos) message.replace(at, 8, c.budget);
    for (bool const snapshotRun : {false, true}) {
      std::vector<std::string> args = {"--time", "1", world};
      if (snapshotRun) args.insert(args.begin(), {"--snapshot", snapshot});
      Result const run = runHalvorn(args, settings);
      EXPECT_EQ(run.status, 1) << world << (snapshotRun ? " snapshot" : " console") << "\n" << run.log;
      EXPECT_NE(run.log.find(message), std::string::npos) << world << "\n" << run.log;
      EXPECT_EQ(run.log.find("made "), std::string::npos) << world << "\n" << run.log;
    }
  }
  fs::remove(snapshot);
}

}  // namespace
