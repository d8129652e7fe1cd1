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
#include <vector>

// The player command as a user runs it: exit status and the log on stderr.
namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string log;
};

std::string quoted(std::string const& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

Result halvorn(std::vector<std::string> const& args) {
  std::string command = quoted(HALVORN_COMMAND);
  for (std::string const& arg : args) command += " " + quoted(arg);
  command += " 2>&1 >/dev/null";
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.log.append(buffer, n);
  int const status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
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
  EXPECT_NE(run.log.find("error: Unexpected end of file at line 8"), std::string::npos) << run.log;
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
    EXPECT_NE(run.log.find("usage: halvorn [--time SECONDS] [--param NAME=VALUE]... WORLD"), std::string::npos);
  }
}

TEST(HalvornCommandTest, AWorldThatCannotBeReadFails) {
  Result const run = halvorn({"/nonexistent/world.wrl"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(isSummary(lastLine(run.log))) << run.log;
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

}  // namespace
