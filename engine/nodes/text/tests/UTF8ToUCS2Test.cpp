/*
 * Feeds valid, malformed, cut-off and null input to UTF8ToUCS2 and decodeUTF8Char and compares the
 * bytes, the answer and the whole log. decode() makes the call for the tests whose length is that
 * of the text; the others call directly. Characters come out big-endian, width bytes each, with a
 * single zero byte after the last that the reported size leaves out. A character too large for the
 * width is replaced and turns the answer to 1, while malformed bytes become spaces, leave the
 * answer 0 and are counted in one log line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "UTF8ToUCS2.h"
#include "support/EchoedLog.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Result {
  Bytes out;  // without the closing zero
  int answer = -1;
  std::string log;
};

// Decodes exactly the given bytes from a heap block of that size, so that a read past
// the end shows under AddressSanitizer; dst is sized as the header asks.
Result decode(std::string const& input, int width = 2) {
  size_t const n = input.size();
  std::unique_ptr<char[]> src(new char[n ? n : 1]);
  std::memcpy(src.get(), input.data(), n);
  // Mirrors the limits the call itself applies (0 counts as 1, 9 as 4) to size the buffer; the
  // call still gets the width as given.
  int const w = width < 1 ? 1 : (width > 4 ? 4 : width);
  // A byte yields at most one character, so width times n is the worst case, reached when every
  // byte is invalid: FE FF at width 2 needs 4 bytes plus the closing zero.
  std::unique_ptr<unsigned char[]> dst(new unsigned char[static_cast<size_t>(w) * n + 1]);
  std::memset(dst.get(), 0xAA, static_cast<size_t>(w) * n + 1);
  Result result;
  // Starts far above the sizes used here, so a call that never sets it fails the bound check
  // below.
  size_t outBytes = 12345;
  EchoedLog log;
  result.answer = UTF8ToUCS2(src.get(), n, dst.get(), &outBytes, width);
  result.log = log.text();
  EXPECT_LE(outBytes, static_cast<size_t>(w) * n);
  EXPECT_EQ(dst[outBytes], 0) << "closing zero";
  result.out.assign(dst.get(), dst.get() + outBytes);
  return result;
}

// The complete log for count malformed bytes, newline included. Tests compare it for equality, so
// a second line for the same text fails as well.
std::string skipLine(size_t count) {
  if (count == 1) return "[warning 0x800003f4] Text holds 1 byte that is not UTF-8; it is shown as a space\n";
  return "[warning 0x800003f4] Text holds " + std::to_string(count) +
         " bytes that are not UTF-8; each is shown as a space\n";
}

struct Row {
  char const* name;
  std::string input;
  int width;
  Bytes expected;
  // 1 when a complete sequence gives a code too large for the width: FFFD stands in for it at
  // width 2, '?' at width 1.
  int answer;
  size_t invalid;  // bytes reported in the one log line; 0: no line
};

TEST(UTF8ToUCS2, DecodesTheTable) {
  // After a broken sequence decoding resumes at the very next byte. In E2 82 'A' the 'A' is no
  // continuation, so E2 becomes a space, 82 is then looked at alone and becomes another, and 'A'
  // survives: two invalid bytes. Overlong forms are not malformed here: C1 81 gives 1 x 64 + 1 =
  // 0x41.
  std::vector<Row> const rows = {
      {"ascii", "A", 2, {0x00, 0x41}, 0, 0},
      {"two bytes", "\xC3\xA9", 2, {0x00, 0xE9}, 0, 0},
      {"three bytes", "\xE2\x82\xAC", 2, {0x20, 0xAC}, 0, 0},
      {"lone continuation then text", "\x80" "B", 2, {0x00, 0x20, 0x00, 0x42}, 0, 1},
      {"astral at width 2 is replaced", "\xF0\x9F\x98\x80", 2, {0xFF, 0xFD}, 1, 0},
      {"astral at width 4 fits", "\xF0\x9F\x98\x80", 4, {0x00, 0x01, 0xF6, 0x00}, 0, 0},
      {"five-byte sequence", "\xF8\x88\x80\x80\x80" "A", 2, {0xFF, 0xFD, 0x00, 0x41}, 1, 0},
      {"six-byte maximum", "\xFD\xBF\xBF\xBF\xBF\xBF", 4, {0x7F, 0xFF, 0xFF, 0xFF}, 0, 0},
      {"latin-1 e-acute keeps what follows", "\xE9" "ab", 2, {0x00, 0x20, 0x00, 0x61, 0x00, 0x62}, 0, 1},
      {"lead with a non-continuation", "\xC3" "A", 2, {0x00, 0x20, 0x00, 0x41}, 0, 1},
      {"bad second continuation", "\xE2\x82" "A", 2, {0x00, 0x20, 0x00, 0x20, 0x00, 0x41}, 0, 2},
      {"FE and FF never lead", "\xFE\xFF", 2, {0x00, 0x20, 0x00, 0x20}, 0, 2},
      {"overlong accepted", "\xC1\x81", 2, {0x00, 0x41}, 0, 0},
      {"width 1", "A\xC3\xA9", 1, {0x41, 0xE9}, 0, 0},
      {"width 1 too narrow", "\xE2\x82\xAC", 1, {'?'}, 1, 0},
      {"width 1 invalid", "\x80", 1, {0x20}, 0, 1},
      {"width 0 counts as 1", "A", 0, {0x41}, 0, 0},
      {"width 9 counts as 4", "A\x80", 9, {0, 0, 0, 0x41, 0, 0, 0, 0x20}, 0, 1},
      {"empty", "", 2, {}, 0, 0},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    Result result = decode(row.input, row.width);
    EXPECT_EQ(result.out, row.expected);
    EXPECT_EQ(result.answer, row.answer);
    EXPECT_EQ(result.log, row.invalid ? skipLine(row.invalid) : "");
  }
}

// A lead byte whose sequence is cut by the length is never completed from the bytes
// beyond it: the lead and what follows it are each one invalid byte.
TEST(UTF8ToUCS2, StopsAtTheLengthInsideASequence) {
  // Indexed by sequence length minus 2: C3 leads two bytes, FC leads six.
  std::string const leads = "\xC3\xE2\xF0\xF8\xFC";
  for (int length = 2; length <= 6; ++length) {
    for (int kept = 1; kept < length; ++kept) {
      SCOPED_TRACE("lead length " + std::to_string(length) + ", bytes kept " + std::to_string(kept));
      // kept counts the lead byte itself, hence kept - 1 continuations. Length 3 with 2 kept gives
      // 'a' E2 80, expected as 00 61 00 20 00 20 with 2 bytes reported.
      std::string input = "a";
      input += leads[static_cast<size_t>(length - 2)];
      input.append(static_cast<size_t>(kept - 1), '\x80');
      Result result = decode(input);
      Bytes expected = {0x00, 0x61};
      for (int i = 0; i < kept; ++i) expected.insert(expected.end(), {0x00, 0x20});
      EXPECT_EQ(result.out, expected);
      EXPECT_EQ(result.answer, 0);
      EXPECT_EQ(result.log, skipLine(static_cast<size_t>(kept)));
    }
  }
}

// Zero-terminated text whose length stops short of a complete sequence in memory.
TEST(UTF8ToUCS2, IgnoresBytesBeyondTheLength) {
  char const text[] = "x\xE2\x82\xAC";
  unsigned char dst[2 * 2 + 1];
  size_t outBytes = 0;
  EchoedLog log;
  // The length of 2 covers 'x' and E2. The bytes 82 AC that would complete the sequence do follow
  // in memory, and using them would give 20 AC instead of a space.
  EXPECT_EQ(UTF8ToUCS2(text, 2, dst, &outBytes, 2), 0);
  EXPECT_EQ(Bytes(dst, dst + outBytes + 1), (Bytes{0x00, 0x78, 0x00, 0x20, 0x00}));
  EXPECT_EQ(log.text(), skipLine(1));
}

TEST(UTF8ToUCS2, NullSourceWritesOnlyTheZero) {
  unsigned char dst[1] = {0xAA};
  size_t outBytes = 7;
  // The length of 5 must not count when the source is null: dst has room for nothing but the
  // closing zero.
  EXPECT_EQ(UTF8ToUCS2(nullptr, 5, dst, &outBytes, 2), 0);
  EXPECT_EQ(outBytes, 0u);
  EXPECT_EQ(dst[0], 0);
}

TEST(DecodeUTF8Char, AnswersSizeClassAndCode) {
  struct Case {
    std::string bytes;
    // The bytes needed to store the code, 1, 2 or 4, and not the length of the sequence: C3 A9 is
    // two bytes long, but its code E9 fits in one. 0 means malformed or cut off.
    int size;
    uint32_t code;
  };
  std::vector<Case> const cases = {
      {"A", 1, 0x41},
      {"\xC3\xA9", 1, 0xE9},
      {"\xC4\x80", 2, 0x100},
      {"\xEF\xBF\xBF", 2, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\x80", 0, 0},
      {"\xC3", 0, 0},
      {"\xC3\xC3", 0, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    // Neither a code in the table nor zero, so the malformed cases prove that the code is cleared
    // and not just left alone.
    uint32_t code = 99;
    EXPECT_EQ(decodeUTF8Char(c.bytes.data(), c.bytes.size(), &code), c.size);
    EXPECT_EQ(code, c.code);
  }
}

}  // namespace
