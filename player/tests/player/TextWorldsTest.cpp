/*
 * Runs the player on worlds with troublesome text and judges it by exit status and log alone. One
 * test takes its worlds from a folder and reads the wanted messages out of the world files
 * themselves, so a new case needs no new code here. The other writes a world with a huge string
 * and checks the limit on drawn characters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HalvornRun.h"

// Worlds whose text the player cannot take as it stands: each loads, logs what it
// replaced or left out, and the player exits normally.
namespace {

namespace fs = std::filesystem;

// The quoted texts of a world's "# expect:" lines.
std::vector<std::string> expectations(fs::path const& world) {
  std::ifstream in(world);
  std::vector<std::string> found;
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 matches at the start of the line only, so the marker quoted later in a
    // line does not count.
    if (line.rfind("# expect: \"", 0) != 0) continue;
    size_t const start = line.find('"') + 1;
    // Runs from the first quote to the last, so a message with quotes inside stays whole: "a 'b"
    // c" is taken up to its final quote.
    found.push_back(line.substr(start, line.rfind('"') - start));
  }
  return found;
}

TEST(TextWorlds, BadTextLoadsWithItsMessages) {
  std::vector<fs::path> worlds;
  for (auto const& entry : fs::directory_iterator(fs::path(HALVORN_TEST_WORLDS_DIR) / "warned/text"))
    if (entry.path().extension() == ".wrl") worlds.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the runs in the same order everywhere.
  std::sort(worlds.begin(), worlds.end());
  ASSERT_FALSE(worlds.empty());
  for (fs::path const& world : worlds) {
    SCOPED_TRACE(world.string());
    HalvornRun const run = runHalvorn({"--time", "1", world.string()}, {});
    EXPECT_EQ(run.status, 0) << run.log;
    std::vector<std::string> const expected = expectations(world);
    // A world without expect lines would otherwise pass without its messages being checked.
    ASSERT_FALSE(expected.empty());
    for (std::string const& message : expected) EXPECT_NE(run.log.find(message), std::string::npos) << message << "\n" << run.log;
    EXPECT_NE(run.log.find("errors: 0, warnings: "), std::string::npos) << run.log;
  }
}

TEST(TextWorlds, AMegabyteStringDrawsItsFirstHundredThousandCharacters) {
  fs::path const world = fs::temp_directory_path() / ("halvorn_text_" + std::to_string(::getpid()) + ".wrl");
  {
    // The inner block closes the stream, so the whole text is on disk before the player opens it.
    std::ofstream out(world);
    out << "#VRML V2.0 utf8\nShape { geometry Text { string \"" << std::string(1 << 20, 'W')
        << "\" fontStyle FontStyle { size 0.01 } } }\n";
  }
  HalvornRun const run = runHalvorn({"--time", "1", world.string()}, {});
  fs::remove(world);
  EXPECT_EQ(run.status, 0) << run.log;
  // The string has 1 << 20 = 1048576 characters; less the 100000 drawn, 948576 remain.
  EXPECT_NE(run.log.find("warning: Text node draws at most 100000 characters: 948576 characters are left out"),
            std::string::npos)
      << run.log;
  EXPECT_NE(run.log.find("errors: 0, warnings: 1"), std::string::npos) << run.log;
}

}  // namespace
