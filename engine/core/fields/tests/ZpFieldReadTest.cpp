/*
 * Checks how text becomes field values, from single numbers up to whole fields. The number tests
 * compare the parsers with results written by hand or, for plain decimals, bit for bit with
 * std::from_chars. The field tests feed a list of tokens into a field and look at what it then
 * holds, either through its getters or by writing it out again, so a change to the written form
 * can fail here too. Bad input is expected to give a clamped, default or empty value, and a
 * refused image is also logged.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/FieldTestSupport.h"
#include "MFString.h"
#include "MFVec3f.h"
#include "SField.h"
#include "VbString.h"
#include "ZpField.h"
#include "ZpFieldText.h"

using fieldtest::feed;
using fieldtest::valueText;

namespace {

// The expected value has 64 bits so that one table type holds both the lowest int32, -2147483648,
// and the highest uint32, 4294967295.
struct IntCase {
  char const* text;
  int64_t expected;
};

// Reading stops at the first character that is no digit of the base, so 12abc gives 12, and a lone
// sign or a bare 0x gives 0. The sign stands before the prefix: -0x1f is -(16 + 15) = -31.
TEST(ParseInt32, SignsBasesAndClamping) {
  IntCase const cases[] = {
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"0x1F", 31},
      {"-0x1f", -31},
      {"-0x10", -16},
      {"12abc", 12},
      {"+42", 42},
      {"0x", 0},
      {"abc", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"99999999999999999999999", 2147483647},
      {"0x80000000", 2147483647},
      {"-2147483648", -2147483648LL},
      {"-0x80000000", -2147483648LL},
      {"-2147483649", -2147483648LL},
  };
  for (auto const& c : cases) EXPECT_EQ(parseInt32(VbString(c.text)), c.expected) << '"' << c.text << '"';
}

// 4294967296 is 2^32, whose low 32 bits are 0, so the expected 4294967295 shows a clamp and not a
// wrap. In the same way -5 must become 0, not 4294967291.
TEST(ParseUint32, NegativeIsZeroAndLargeClamps) {
  IntCase const cases[] = {
      {"", 0},          {"+", 0},          {"-5", 0},    {"+17", 17},
      {"0XfF", 255},    {"0xFFFFFFFF", 4294967295LL}, {"4294967296", 4294967295LL},
      {"0x1FFFFFFFF", 4294967295LL},
  };
  for (auto const& c : cases) EXPECT_EQ(parseUint32(VbString(c.text)), c.expected) << '"' << c.text << '"';
}

// What the exact reader makes of text, or NaN when it reads none of it whole.
double exactValue(std::string const& text) {
  double value = 0.0;
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars can succeed on a mere prefix, so the end is compared as well: 1.5.2 would stop
  // after 1.5 and give NaN here.
  return error == std::errc() && end == text.data() + text.size() ? value : std::nan("");
}

// The same bits, so that -0 and 0 differ.
bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ParseDouble, DecimalsReadExactlyAsFromChars) {
  std::vector<std::string> texts = {
      "0", "-0", "0.", "-0.0", ".5", "-.5", "5.", "1", "0.1", "0.3", "-0.7", "123456789012345",
      "0.000000000000001", "999999999999999", "9999999999999.99", "1234567890123456", "12345678901234567890",
      "0.1234567890123456789", "007.250", "3.14159265358979", "1e3", "-2.5E-3", "0.30000000000000004"};
  // Every length and placement of the point up to past the short form's limit, random digits.
  std::mt19937_64 random(83);
  // The seed is fixed, so each run tests the same texts: 189 pairs of length and point position
  // with 40 samples each, 7560 in all.
  for (int digits = 1; digits <= 18; ++digits) {
    // When point equals digits, the inner loop never reaches it and the text is a whole number
    // without a point.
    for (int point = 0; point <= digits; ++point) {
      for (int sample = 0; sample < 40; ++sample) {
        std::string text = random() % 2 ? "-" : "";
        for (int i = 0; i < digits; ++i) {
          if (i == point) text += '.';
          text += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
      }
    }
  }
  for (auto const& text : texts) {
    double const expected = exactValue(text);
    EXPECT_TRUE(sameDouble(ZpFieldText::parseDouble(text.c_str()), expected)) << '"' << text << '"';
    // The expected float is the exact double rounded once more. Reading the decimal straight into
    // a float can differ from that in rare cases, when the double lands halfway between two
    // floats.
    EXPECT_TRUE(sameDouble(ZpFieldText::parseFloat(text.c_str()), static_cast<float>(expected))) << '"' << text << '"';
  }
}

// from_chars rejects these texts or reads only a part of them, so the results are written by hand.
// EXPECT_EQ takes -0 and 0 as equal, which leaves the sign open for a lone minus.
TEST(ParseDouble, TextThatIsNoPlainDecimalStillReads) {
  struct Case {
    char const* text;
    double expected;
  } const cases[] = {{"", 0.0}, {".", 0.0}, {"-", 0.0}, {"+2.5", 2.5}, {"0x10", 16.0}, {"1.5.2", 1.5}, {"2,5", 2.0}};
  for (auto const& c : cases) EXPECT_EQ(ZpFieldText::parseDouble(c.text), c.expected) << '"' << c.text << '"';
}

struct TokenCase {
  ZpField::Type type;
  std::vector<std::string> tokens;
  char const* expected;  // the value as written afterwards
};

class FieldTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(FieldTokens, HoldWhatTheTokensSay) {
  TokenCase const& c = GetParam();
  std::unique_ptr<ZpField> field(ZpField::create(c.type));
  ASSERT_NE(field, nullptr);
  feed(*field, c.tokens);
  EXPECT_EQ(valueText(*field), c.expected);
}

// A 2 by 1 image needs two pixels, so its third is dropped. In the MFRotation case the fifth token
// is the x of a second element, and the rest of that element comes from the default 0 0 1 0.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, FieldTokens,
    ::testing::Values(
        // Only the exact upper-case word is true.
        TokenCase{ZpField::SFBool, {"true"}, "FALSE"}, TokenCase{ZpField::SFBool, {"TRUE"}, "TRUE"},
        TokenCase{ZpField::SFBool, {"True"}, "FALSE"},
        TokenCase{ZpField::SFInt32, {"-2147483648"}, "-2147483648"},
        TokenCase{ZpField::SFInt32, {"2147483648"}, "2147483647"},
        TokenCase{ZpField::SFInt32, {"-2147483649"}, "-2147483648"},
        TokenCase{ZpField::SFInt32, {"0x7fffffff"}, "2147483647"},
        TokenCase{ZpField::SFInt32, {"7", "8"}, "7"},
        TokenCase{ZpField::SFFloat, {"1e3"}, "1000"}, TokenCase{ZpField::SFFloat, {"junk"}, "0"},
        TokenCase{ZpField::SFFloat, {"1e99"}, "inf"},
        TokenCase{ZpField::SFVec3f, {"1", "2", "3", "4"}, "1 2 3"},
        TokenCase{ZpField::SFColor, {"0.5"}, "0.5 0 0"},
        TokenCase{ZpField::SFVec2f, {"1", "2", "3"}, "1 2"},
        // The axis is kept as given, not normalised.
        TokenCase{ZpField::SFRotation, {"0", "2", "0", "1.5", "9"}, "0 2 0  1.5"},
        TokenCase{ZpField::SFString, {"a\"b\\c", "ignored"}, "\"a\\\"b\\\\c\""},
        TokenCase{ZpField::SFTime, {"2.5"}, "2.5"},
        TokenCase{ZpField::SFImage, {"2", "1", "3", "0xFF0000", "0x00ff00", "0x123456"}, "2 1 3\n    0xFF0000 0x00FF00"},
        // A partly given last element keeps the default in its missing components.
        TokenCase{ZpField::MFVec3f, {"1", "2", "3", "4", "5", "6", "7"}, "[\n    1 2 3, 4 5 6, 7 0 0, \n]"},
        TokenCase{ZpField::MFColor, {"1", "1", "1", "0.5"}, "[\n    1 1 1, 0.5 0 0, \n]"},
        TokenCase{ZpField::MFVec2f, {"1", "2", "3"}, "[\n    1 2, 3 0, \n]"},
        TokenCase{ZpField::MFRotation, {"1", "0", "0", "3", "0"}, "[\n    1 0 0  3, 0 0 1  0, \n]"},
        TokenCase{ZpField::MFInt32, {"0x10", "-3", "12abc"}, "[\n    16, -3, 12, \n]"},
        TokenCase{ZpField::MFTime, {"1.5", "-1"}, "[\n    1.5, -1, \n]"},
        TokenCase{ZpField::MFFloat, {"0.25"}, "0.25"},
        TokenCase{ZpField::MFString, {"a", "b"}, "[\n    \"a\", \"b\", \n]"},
        TokenCase{ZpField::MFNode, {"NULL"}, "[ ]"}));

// Index -1 acts like index 0. The later token differs from the first, so taking it by mistake
// would turn the value to FALSE.
TEST(FieldTokens, SFBoolTakesANegativeIndexAsTheFirstToken) {
  SField<bool> field;
  field.setLocalValue(VbString("TRUE"), -1);
  EXPECT_TRUE(field.getLocalValue());
  field.setLocalValue(VbString("FALSE"), 1);
  EXPECT_TRUE(field.getLocalValue()) << "later tokens are ignored";
}

// The pixels would need 100000 x 100000 x 4 = 40000000000 bytes. Cut to 32 bits that is
// 1345294336, a size that looks valid, so a check made after such a wrap would miss it.
TEST(FieldTokens, ImageTooLargeIsRefusedAndItsPixelsIgnored) {
  fieldtest::LogCapture log;
  SField<VbImage> field;
  feed(field, {"100000", "100000", "4", "0x01020304", "0x05060708"});
  EXPECT_EQ(field.getLocalValue().getNumBytes(), 0);
  EXPECT_EQ(field.getLocalValue().getPixels(), nullptr);
  EXPECT_TRUE(log.contains("refused"));
}

// The image is a single pixel, so the component count alone causes the refusal, and it reads back
// as 0, not 5.
TEST(FieldTokens, ImageWithFiveComponentsIsRefused) {
  fieldtest::LogCapture log;
  SField<VbImage> field;
  feed(field, {"1", "1", "5", "0x0102030405"});
  EXPECT_EQ(field.getLocalValue().getComponents(), 0);
  EXPECT_TRUE(log.contains("refused"));
}

TEST(FieldTokens, MFVec3fSevenTokensGiveThreeElements) {
  MFVec3f list;
  feed(list, {"1", "2", "3", "4", "5", "6", "7"});
  ASSERT_EQ(list.getNum(), 3);
  EXPECT_EQ(list.get1LocalValue(0), ZptVec3f(1, 2, 3));
  EXPECT_EQ(list.get1LocalValue(1), ZptVec3f(4, 5, 6));
  EXPECT_EQ(list.get1LocalValue(2), ZptVec3f(7, 0, 0));
}

std::vector<std::string> strings(MFString const& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.getNum(); ++i) out.emplace_back(list.get1LocalValue(i).getString());
  return out;
}

// Truncating to one element drops b and c. Writing past the end then fills the gap with empty
// strings, so at position 2 the old b must not come back at index 1.
TEST(FieldTokens, MFStringTruncatedThenExtendedHoldsEmptyStringsBetween) {
  struct Case {
    int position;
    std::vector<std::string> expected;
  } const cases[] = {
      {2, {"a", "", "new"}},
      {4, {"a", "", "", "", "new"}},
  };
  for (auto const& c : cases) {
    MFString list;
    feed(list, {"a", "b", "c"});
    list.setLocalNum(1, nullptr);
    list.set1LocalValue(c.position, VbString("new"));
    EXPECT_EQ(strings(list), c.expected);
    // Six is one element plus five. Position 4 makes a list of five elements, which still fits, so
    // both cases end with the same capacity.
    EXPECT_EQ(list.getCapacity(), 6) << "room for five more, as every list has";
  }
}

}  // namespace
