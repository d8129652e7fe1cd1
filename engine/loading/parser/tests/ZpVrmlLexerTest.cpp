/*
 * Runs texts through the lexer and compares the tokens, the result code and, where a header fails,
 * the text left at the failure. The rows of lexCases() serve two tests: one against the listed
 * tokens, the other against the same text cut in two at each position and fed byte by byte. The
 * remaining tests cover broken headers, the word Script with and without the built-in nodes, and
 * tokens of thousands of characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpKeywordTables.h"
#include "ZpVrmlError.h"
#include "support/ParserTestSupport.h"

namespace {

using parsertest::lex;
using parsertest::lexBytewise;
using parsertest::LexOutcome;
using parsertest::Token;

constexpr int32_t kHeader = ZpTokenHeader;
constexpr int32_t kId = ZpTokenIdentifier;
constexpr int32_t kString = ZpTokenString;
constexpr int32_t kNumber = ZpTokenNumber;
constexpr int32_t kEof = ZpTokenEndOfFile;

struct LexCase {
  char const* name;
  std::string body;  // follows "#VRML V"
  std::vector<Token> tokens;  // after the header token
  int32_t result = 0;
};

// Every case is one token list after the header, ended by the end-of-file token the
// end of input produces (unless the case fails first).
std::vector<LexCase> const& lexCases() {
  static std::vector<LexCase> const cases = {
      {"header version 1.0 passes the lexer", "1.0 ascii",
       {{kNumber, "1.0", 1}, {kId, "ascii", 1}, {kEof, "#EOF", 2}}},
      {"a number holds one point", "1.2.5 1.25.5",
       {{kNumber, "1.2", 1}, {kNumber, ".5", 1}, {kNumber, "1.25", 1}, {kNumber, ".5", 1}, {kEof, "#EOF", 2}}},
      {"sign, blank and digits are one number", "- 12", {{kNumber, "-12", 1}, {kEof, "#EOF", 2}}},
      {"a line break after a sign is counted", "-\n12", {{kNumber, "-12", 2}, {kEof, "#EOF", 3}}},
      {"hexadecimal", "0x1F 0Xab", {{kNumber, "0x1F", 1}, {kNumber, "0Xab", 1}, {kEof, "#EOF", 2}}},
      {"0x then a blank", "0x 1", {}, ZpVrmlInvalidNumber},
      {"exponents", "1e5 2E-3 0.5e+3 .5e1 07",
       {{kNumber, "1e5", 1},
        {kNumber, "2E-3", 1},
        {kNumber, "0.5e+3", 1},
        {kNumber, ".5e1", 1},
        {kNumber, "07", 1},
        {kEof, "#EOF", 2}}},
      {"an exponent without digits", "1e x", {}, ZpVrmlInvalidNumber},
      {"an exponent sign without digits", "1e+", {}, ZpVrmlInvalidNumber},
      {"a sign before a letter", "+a", {}, ZpVrmlInvalidNumber},
      {"a number then a word", "12abc -.", {{kNumber, "12", 1}, {kId, "abc", 1}, {kNumber, "-.", 1}, {kEof, "#EOF", 2}}},
      {"a period between names", "a.b",
       {{kId, "a", 1}, {ZpTokenPeriod, ".", 1}, {kId, "b", 1}, {kEof, "#EOF", 2}}},
      {"a lone apostrophe", "a ' b", {{kId, "a", 1}}, ZpVrmlInvalidSymbol},
      {"a lone backslash", "\\", {}, ZpVrmlInvalidSymbol},
      {"string escapes", "\"q\\\"q\" \"b\\\\b\" \"n\\nx\"",
       {{kString, "q\"q", 1}, {kString, "b\\b", 1}, {kString, "n\\nx", 1}, {kEof, "#EOF", 2}}},
      {"a string spans lines", "\"a\nb\" c", {{kString, "a\nb", 2}, {kId, "c", 2}, {kEof, "#EOF", 3}}},
      {"an empty string", "\"\"", {{kString, "", 1}, {kEof, "#EOF", 2}}},
      {"line ends", "a\r\nb\rc\n\rd\n\ne",
       {{kId, "a", 1}, {kId, "b", 2}, {kId, "c", 3}, {kId, "d", 4}, {kId, "e", 6}, {kEof, "#EOF", 7}}},
      {"identifier characters", "a+b-1\xc3\xa9 \xff", {{kId, "a+b-1\xc3\xa9", 1}, {kId, "\xff", 1}, {kEof, "#EOF", 2}}},
      {"punctuation", "{}[]",
       {{ZpTokenOpenBrace, "{", 1},
        {ZpTokenCloseBrace, "}", 1},
        {ZpTokenOpenBracket, "[", 1},
        {ZpTokenCloseBracket, "]", 1},
        {kEof, "#EOF", 2}}},
      {"keywords", "DEF USE TRUE NULL exposedField MFVec3f SFBool Script",
       {{ZpTokenDEF, "DEF", 1},
        {ZpTokenUSE, "USE", 1},
        {ZpTokenTRUE, "TRUE", 1},
        {ZpTokenNULL, "NULL", 1},
        {ZpTokenExposedField, "exposedField", 1},
        {ZpTokenMFVec3f, "MFVec3f", 1},
        {ZpTokenSFBool, "SFBool", 1},
        {ZpTokenScript, "Script", 1},
        {kEof, "#EOF", 2}}},
      {"comments and separators", "a#x y\n,,b\t\x01\x7f c # last", {{kId, "a", 1}, {kId, "b", 2}, {kId, "c", 2}, {kEof, "#EOF", 3}}},
      {"a comment ends at a bare CR", "#x\rd", {{kId, "d", 2}, {kEof, "#EOF", 3}}},
      {"a NUL is the end of the file", std::string("a\0b", 3), {{kId, "a", 1}, {kEof, "#EOF", 1}, {kId, "b", 1}, {kEof, "#EOF", 2}}},
      {"a text ending inside a string", "x \"abc", {{kId, "x", 1}}, ZpVrmlUnexpectedEnd},
  };
  return cases;
}

// The body follows the V directly, with no blank between them; the row for version 1.0 therefore
// reads "#VRML V1.0 ascii".
std::string withHeader(LexCase const& c) { return "#VRML V" + c.body; }

// Puts the header token in front of the row's own tokens. The failure text stays empty here, and
// so the table test compares tokens and result separately instead of the whole outcome.
LexOutcome expected(LexCase const& c) {
  std::vector<Token> tokens{{kHeader, "#VRML", 1}};
  tokens.insert(tokens.end(), c.tokens.begin(), c.tokens.end());
  return {tokens, c.result, ""};
}

TEST(VrmlLexer, TokenTable) {
  for (LexCase const& c : lexCases()) {
    SCOPED_TRACE(c.name);
    LexOutcome const got = lex(withHeader(c), {});
    EXPECT_EQ(got.tokens, expected(c).tokens);
    EXPECT_EQ(got.result, c.result);
  }
}

TEST(VrmlLexer, EveryCutGivesTheSameTokens) {
  for (LexCase const& c : lexCases()) {
    SCOPED_TRACE(c.name);
    std::string const text = withHeader(c);
    LexOutcome const whole = lex(text, {});
    // Both ends are included, so an empty first and an empty second piece are tried too. Other
    // cuts fall inside the header, between CR and LF, after a backslash or within an exponent,
    // where the lexer has to carry its state over to the next piece.
    for (size_t cut = 0; cut <= text.size(); ++cut) EXPECT_EQ(lex(text, {cut}), whole) << "cut at " << cut;
    EXPECT_EQ(lexBytewise(text), whole);
  }
}

TEST(VrmlLexer, HeaderFailuresNameTheirCause) {
  struct HeaderCase {
    std::string text;
    int32_t result;
    // Not the input's own spelling: "#vrml", a leading line break and a byte order mark all leave
    // "#VRML" here, and only an input of no bytes gives "#EMPTY".
    char const* tokenText;
  } const cases[] = {
      {"", ZpVrmlInvalidHeader, "#EMPTY"},
      {"#VRML", ZpVrmlInvalidHeader, "#VRML"},
      {"#vrml V2.0 utf8", ZpVrmlInvalidHeader, "#VRML"},
      {"\n#VRML V2.0 utf8", ZpVrmlInvalidHeader, "#VRML"},
      {"\xef\xbb\xbf#VRML V2.0 utf8", ZpVrmlInvalidHeader, "#VRML"},
  };
  for (HeaderCase const& c : cases) {
    SCOPED_TRACE(c.text);
    LexOutcome const got = lex(c.text, {});
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.text, c.tokenText);
    // The header token is withheld as well when the header is wrong.
    EXPECT_TRUE(got.tokens.empty());
  }
}

TEST(VrmlLexer, ScriptIsAPlainNameBeforeTheBuiltinsAreRead) {
  // The three tokens are the header, the word and the end of file, so index 1 is Script. The same
  // text changes its token code with the tables passed in.
  LexOutcome const before = lex("#VRML V Script", {}, parsertest::keywordsOnly());
  ASSERT_EQ(before.tokens.size(), 3u);
  EXPECT_EQ(before.tokens[1].code, kId);
  LexOutcome const after = lex("#VRML V Script", {}, parsertest::builtins());
  ASSERT_EQ(after.tokens.size(), 3u);
  EXPECT_EQ(after.tokens[1].code, ZpTokenScript);
}

TEST(VrmlLexer, LongTokensGrowTheText) {
  std::string const word(5000, 'w');
  std::string const digits(3000, '7');
  // The first word covers offsets 7 to 5006 and the string's text 5009 to 10008, so the cuts at
  // 100 and 2500 fall into the word and the one at 7000 into the string. Both tokens have to grow
  // and also survive a change of input piece.
  LexOutcome const got = lex("#VRML V" + word + " \"" + word + "\" " + digits, {100, 2500, 7000});
  ASSERT_EQ(got.tokens.size(), 5u);
  EXPECT_EQ(got.tokens[1].text, word);
  EXPECT_EQ(got.tokens[2].text, word);
  EXPECT_EQ(got.tokens[3].text, digits);
}

}  // namespace
