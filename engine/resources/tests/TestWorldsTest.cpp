/*
 * Checks the world files on disk without loading them into the engine: each test lists a folder,
 * reads its worlds and scans their tokens. The good worlds must together use every built-in type,
 * and each must be well formed and name only local files that exist. The bad worlds must each say
 * which error they expect. New .wrl files placed directly in either folder are picked up without a
 * change here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "BuiltinUrn.h"
#include "ZpBuiltinProtos.h"
#include "support/VrmlScan.h"

// The worlds under tests/worlds are data for the loading tests and the player
// command; these checks keep the set complete and self-contained as it grows.
namespace {

namespace fs = std::filesystem;

fs::path worldsFolder() { return fs::path(HALVORN_TEST_WORLDS_DIR); }

// Subfolders are not searched, and files with another extension, such as .wrz, are left out.
// Directory iteration has no specified order, so sorting keeps the order of failures the same from
// run to run.
std::vector<fs::path> worldsIn(fs::path const& folder)
{
  std::vector<fs::path> worlds;
  for (auto const& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".wrl") worlds.push_back(entry.path());
  std::sort(worlds.begin(), worlds.end());
  return worlds;
}

// Decides from the spelling alone whether a quoted string names a file beside the world.
// "door.wrl#Main" is cut to "door.wrl" and accepted; "#Main" leaves nothing and is refused, as is
// anything with a colon or a slash, such as a URN or a path into a folder.
bool isLocalFileName(std::string const& url)
{
  static const char* const kExtensions[] = {".wrl", ".wrl.gz", ".wrz", ".png", ".gif", ".wav"};
  std::string file = url.substr(0, url.find('#'));
  if (file.empty() || file.find(':') != std::string::npos || file.find('/') != std::string::npos) return false;
  return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* ext) {
    std::string_view e = ext;
    // The name must be longer than the extension, so the bare string ".wrl" is not taken for a
    // file.
    return file.size() > e.size() && file.compare(file.size() - e.size(), e.size(), e) == 0;
  });
}

TEST(TestWorlds, EveryBuiltinTypeIsANodeInSomeGoodWorld) {
  std::string error;
  auto builtins = resourcestest::readExternProtos(resourcestest::tokenize(ZpBuiltinProtos::text()), error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(builtins.size(), 76u);

  // Collected over all good worlds, since a type needs to appear in just one of them.
  std::set<std::string> used;
  for (auto const& world : worldsIn(worldsFolder() / "good"))
    for (auto const& name : resourcestest::nodeTypeNames(resourcestest::tokenize(resourcestest::readFile(world))))
      used.insert(name);
  for (auto const& builtin : builtins) EXPECT_TRUE(used.count(builtin.name)) << builtin.name << " is not used";
}

TEST(TestWorlds, GoodWorldsHaveTheHeaderAndBalancedBrackets) {
  auto worlds = worldsIn(worldsFolder() / "good");
  // Without this an empty folder would pass, as the loop would have nothing to check.
  ASSERT_FALSE(worlds.empty());
  for (auto const& world : worlds) {
    SCOPED_TRACE(world.filename().string());
    std::string text = resourcestest::readFile(world);
    EXPECT_EQ(text.substr(0, 16), "#VRML V2.0 utf8\n");
    // Serves as a stack of the brackets still open. For "[ { } ]" it goes "[", "[{", "[" and back
    // to empty.
    std::string open;
    for (auto const& token : resourcestest::tokenize(text)) {
      // Brackets inside quoted strings are text and must not count.
      if (token.quoted || token.text.size() != 1) continue;
      char c = token.text[0];
      if (c == '[' || c == '{') open += c;
      if (c == ']' || c == '}') {
        // Must come before the next check, because back() on an empty string is undefined. Being
        // fatal, it also ends the test at the first stray bracket.
        ASSERT_FALSE(open.empty()) << "unmatched " << c << " on line " << token.line;
        ASSERT_EQ(open.back(), c == ']' ? '[' : '{') << "mismatched " << c << " on line " << token.line;
        open.pop_back();
      }
    }
    EXPECT_EQ(open, "") << "unclosed at the end";
  }
}

TEST(TestWorlds, LocalFilesNamedByGoodWorldsExist) {
  for (auto const& world : worldsIn(worldsFolder() / "good"))
    for (auto const& token : resourcestest::tokenize(resourcestest::readFile(world)))
      if (token.quoted && isLocalFileName(token.text)) {
        EXPECT_TRUE(fs::exists(world.parent_path() / token.text.substr(0, token.text.find('#'))))
            << world.filename() << " line " << token.line << ": " << token.text;
      }
}

TEST(TestWorlds, BuiltinUrnsInWorldsUseTheEnginePrefix) {
  std::string prefix = kBuiltinUrnPrefix;
  for (auto const& world : worldsIn(worldsFolder() / "good"))
    for (auto const& token : resourcestest::tokenize(resourcestest::readFile(world)))
      if (token.quoted && token.text.rfind("urn:vrml:", 0) == 0) {
        // Any quoted string that starts with "urn:vrml:" must continue with the engine's own
        // prefix; what follows, such as a library or a fragment, is not checked.
        EXPECT_EQ(token.text.compare(0, prefix.size(), prefix), 0) << world.filename() << ": " << token.text;
      }
}

TEST(TestWorlds, EachBadWorldStatesItsExpectedErrorNearTheTop) {
  auto worlds = worldsIn(worldsFolder() / "bad");
  ASSERT_FALSE(worlds.empty());
  for (auto const& world : worlds) {
    // Only the first 400 characters count as the top of the file.
    std::string head = resourcestest::readFile(world).substr(0, 400);
    size_t at = head.find("# expect: ");
    // The marker has to start a line. The test for position 0 comes first, so head[at - 1] is
    // never read before the start. Only the first occurrence is looked at, so one in the middle of
    // a line fails even if a proper one follows.
    EXPECT_TRUE(at == 0 || (at != std::string::npos && head[at - 1] == '\n')) << world.filename();
  }
}

}  // namespace
