#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ZpVrmlError.h"
#include "support/ParserTestSupport.h"

// The conformance worlds, read in parse-only form: good worlds parse without an
// error, bad worlds fail with the message their first line states.
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> worldsIn(char const* folder) {
  std::vector<fs::path> worlds;
  for (std::string const& world : parsertest::worldsIn(std::string(HALVORN_TEST_WORLDS_DIR) + "/" + folder))
    worlds.emplace_back(world);
  return worlds;
}

// The message a bad world expects: the quoted text of its "# expect:" line; when the
// line says the error comes at the end of the file, the end-of-file form of it, at
// the line the end of input reaches (one past the text's last line break).
std::string expectedMessage(std::string const& text) {
  std::string const line = parsertest::expectLine(text);
  if (line.empty()) return "";
  std::string const quoted = parsertest::quotedIn(line);
  if (line.find("at the end of the file") == std::string::npos) return quoted;
  int const endLine = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 2;
  return "Unexpected end of file at line " + std::to_string(endLine) + ": " +
         (quoted.empty() ? "unexpected end-of-file" : quoted);
}

TEST(WorldFiles, GoodWorldsParseWithoutErrors) {
  auto const worlds = worldsIn("good");
  ASSERT_FALSE(worlds.empty());
  for (auto const& world : worlds) {
    SCOPED_TRACE(world.filename().string());
    std::string const text = parsertest::readFile(world.string());
    parsertest::LogLines log;
    ZpVrmlParser parser(nullptr, parsertest::builtins().dictionaries());
    EXPECT_EQ(parsertest::feed(parser, text), ZpVrmlAccepted) << "at '" << parser.getTokenText() << "' line "
                                                              << parser.getLineNumber();
    EXPECT_TRUE(parser.getTopLevelNodes().getNum() > 0 || parser.getFirstProto() != nullptr);
    EXPECT_EQ(log.of("error"), std::vector<std::string>{});
  }
}

TEST(WorldFiles, BadWorldsFailWithTheStatedMessage) {
  auto const worlds = worldsIn("bad");
  ASSERT_FALSE(worlds.empty());
  for (auto const& world : worlds) {
    SCOPED_TRACE(world.filename().string());
    std::string const text = parsertest::readFile(world.string());
    std::string const expected = expectedMessage(text);
    ASSERT_FALSE(expected.empty());
    // A world whose nodes report the error as it starts parses well; the player
    // command's test loads it.
    if (parsertest::expectLine(text).find("as the world starts") != std::string::npos) continue;
    parsertest::LogLines log;
    {
      ZpVrmlParser parser(nullptr, parsertest::builtins().dictionaries());
      int32_t const result = parsertest::feed(parser, text);
      EXPECT_NE(result, ZpVrmlAccepted);
      if (result != ZpVrmlAccepted) parser.reportError(result);
    }
    auto const errors = log.of("error");
    ASSERT_EQ(errors.size(), 1u);
    // "[error 0xc00004d0] text"
    EXPECT_EQ(errors[0].substr(errors[0].find("] ") + 2), expected);
  }
}

}  // namespace
