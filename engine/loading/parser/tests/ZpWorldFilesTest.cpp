#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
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
// line says the error comes at the end of the file, the end-of-file form of it, at the
// file's last line (the one its last byte is on), which a node left open follows.
std::string expectedMessage(std::string const& text) {
  std::string const line = parsertest::expectLine(text);
  if (line.empty()) return "";
  std::string const quoted = parsertest::quotedIn(line);
  if (line.find("at the end of the file") == std::string::npos) return quoted;
  int const breaks = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  int const endLine = !text.empty() && text.back() == '\n' ? breaks : breaks + 1;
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
    // "[error 0xc00004d0] text", and at the end of the file the node left open.
    std::string const logged = errors[0].substr(errors[0].find("] ") + 2);
    if (expected.rfind("Unexpected end of file", 0) == 0) {
      EXPECT_EQ(logged.substr(0, expected.size()), expected);
      EXPECT_TRUE(std::regex_match(logged.substr(std::min(expected.size(), logged.size())),
                                   std::regex("; [A-Za-z0-9]+( '[^']+')? at line [0-9]+ is left open")))
          << logged;
    } else {
      EXPECT_EQ(logged, expected);
    }
  }
}

}  // namespace
