#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ParserTestSupport.h"

// Inputs that once crashed, leaked or hung the parser (most found by the fuzzer),
// replayed whole and in pieces: each must end the same way every time.
namespace {

namespace fs = std::filesystem;

TEST(ParserRegressions, EveryCaseEndsAlikeWholeAndInPieces) {
  std::vector<fs::path> cases;
  for (auto const& entry : fs::directory_iterator(HALVORN_PARSER_REGRESSIONS_DIR))
    if (entry.is_regular_file()) cases.push_back(entry.path());
  std::sort(cases.begin(), cases.end());
  ASSERT_FALSE(cases.empty());
  for (fs::path const& path : cases) {
    SCOPED_TRACE(path.filename().string());
    std::string const text = parsertest::readFile(path.string());
    parsertest::ParseOutcome const whole = parsertest::parse(text);
    EXPECT_EQ(parsertest::parseBytewise(text), whole);
    EXPECT_EQ(parsertest::parse(text, {text.size() / 2}), whole);
  }
}

}  // namespace
