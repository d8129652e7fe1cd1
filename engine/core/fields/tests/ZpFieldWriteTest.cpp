/*
 * Fixes the exact text that fields write and checks that this text reads back as an equal value.
 * Golden strings cover escapes, number formats, indentation and line breaks, so a change in white
 * space alone fails them. The read-back tests go the whole way round: tokens are fed into a field,
 * its text is split into tokens again, and these are fed into a second field that must equal the
 * first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/FieldTestSupport.h"
#include "MFFloat.h"
#include "MFInt32.h"
#include "MFNode.h"
#include "MFString.h"
#include "SField.h"
#include "VbName.h"

using fieldtest::feed;
using fieldtest::tokenize;
using fieldtest::valueText;
using fieldtest::writeToString;

namespace {

TEST(FieldWrite, SingleValuedGoldenStrings) {
  SField<VbString> text;
  text.setLocalValue(VbString("say \"hi\" \\ ok"));
  EXPECT_EQ(valueText(text), "\"say \\\"hi\\\" \\\\ ok\"");

  SField<float> number;
  // Floats are written with six significant digits, so 123456789 comes out as 1.23457e+08 and the
  // digits after them are lost.
  struct {
    float value;
    char const* text;
  } const numbers[] = {{1.5f, "1.5"}, {1e-7f, "1e-07"}, {123456789.0f, "1.23457e+08"}, {-0.25f, "-0.25"}};
  for (auto const& n : numbers) {
    number.setLocalValue(n.value);
    EXPECT_EQ(valueText(number), n.text);
  }

  SField<bool> flag;
  flag.setLocalValue(true);
  EXPECT_EQ(valueText(flag), "TRUE");
}

TEST(FieldWrite, FieldLineHasIndentNameValueAndNewline) {
  SField<ZptVec3f> translation;
  translation.setLocalValue(ZptVec3f(1, 2.5f, -3));
  EXPECT_EQ(writeToString([&](FILE* f) { translation.write(f, 1, 4, VbName("translation")); }),
            "    translation 1 2.5 -3\n");
}

TEST(FieldWrite, ListShapes) {
  MFFloat list;
  EXPECT_EQ(valueText(list), "[ ]");
  feed(list, {"7"});
  EXPECT_EQ(valueText(list), "7") << "one element is written bare";
  // Feeding starts again at the first element, so the 7 is replaced and the list holds two
  // elements, not three.
  feed(list, {"1", "2"});
  // With level 1 and width 4 the elements stand at (1 + 1) x 4 = 8 blanks and the closing bracket
  // at 4.
  EXPECT_EQ(valueText(list, 1, 4), "[\n        1, 2, \n    ]");
}

// A number adds four columns, and a comma and blank two more. The 11th ends at 10 x 6 + 4 = 64,
// still within 65; the 12th ends at 70, so the line breaks after it. The indent is not counted.
TEST(FieldWrite, LongListsWrapAt65Columns) {
  MFInt32 list;
  for (int i = 0; i < 30; ++i) list.set1LocalValue(i, 1000 + i);
  EXPECT_EQ(valueText(list),
            "[\n"
            "    1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011,\n"
            "    1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023,\n"
            "    1024, 1025, 1026, 1027, 1028, 1029, \n"
            "]");
}

TEST(FieldWrite, StringsCountAsWidthZero) {
  MFString list;
  feed(list, std::vector<std::string>(35, "s"));
  // Each string adds only the two columns of its comma and blank: the 34th reaches 66.
  std::string firstLine = "    ";
  for (int i = 0; i < 33; ++i) firstLine += "\"s\", ";
  // The line break takes the place of the blank after the 34th comma, while the last element of
  // the list keeps its blank.
  firstLine += "\"s\",";
  EXPECT_EQ(valueText(list), "[\n" + firstLine + "\n    \"s\", \n]");
}

// Each node entry takes a line of its own, with no blank after the comma. A null entry keeps its
// place in the list and is written as NULL.
TEST(FieldWrite, NodesEndTheirLines) {
  auto* node = new fieldtest::TestNode("Box");
  MFNode list;
  list.set1LocalValue(0, node, nullptr);
  list.set1LocalValue(1, nullptr, nullptr);
  EXPECT_EQ(valueText(list, 0, 4), "[\n    Box { },\n    NULL,\n]");
  list.destroy(nullptr);
}

TEST(FieldWrite, ImageIsWrittenWithItsPixelsAndReadsBackEqual) {
  SField<VbImage> image;
  feed(image, {"3", "2", "3", "0xFF0000", "0x00FF00", "0x0000FF", "0xFFFFFF", "0x000000", "0x102030"});
  std::string const text = valueText(image, 1, 4);
  EXPECT_EQ(text,
            "3 2 3\n"
            "        0xFF0000 0x00FF00 0x0000FF\n"
            "        0xFFFFFF 0x000000 0x102030");
  SField<VbImage> back;
  feed(back, tokenize(text));
  EXPECT_TRUE(back.isEqual(&image));
}

// A pixel is written with two hex digits per component, so one component gives 0xAB and four give
// 0x11223344. With 0 components there are no pixels at all, and the size line alone must read back
// equal.
TEST(FieldWrite, ImagesOfEveryComponentCountReadBackEqual) {
  struct Case {
    std::vector<std::string> tokens;
    char const* firstPixel;
  } const cases[] = {
      {{"2", "1", "1", "0xAB", "0x01"}, "0xAB"},
      {{"1", "1", "2", "0xABCD"}, "0xABCD"},
      {{"1", "1", "4", "0x11223344"}, "0x11223344"},
      {{"4", "2", "0"}, nullptr},
  };
  for (auto const& c : cases) {
    SField<VbImage> image;
    feed(image, c.tokens);
    std::string const text = valueText(image);
    if (c.firstPixel != nullptr) {
      EXPECT_NE(text.find(c.firstPixel), std::string::npos) << text;
    }
    SField<VbImage> back;
    feed(back, tokenize(text));
    EXPECT_TRUE(back.isEqual(&image)) << text;
  }

  // A wide image: rows longer than a line are split, and still read back equal.
  SField<VbImage> wide;
  std::vector<std::string> tokens = {"40", "3", "3"};
  // The largest product is 119 x 99991 = 11898929, which fits in the 24 bits of three components.
  // Each pixel differs from the others, so a lost or swapped one breaks the equality.
  for (int i = 0; i < 120; ++i) tokens.push_back(std::to_string(i * 99991 % 16777216));
  feed(wide, tokens);
  SField<VbImage> back;
  feed(back, tokenize(valueText(wide)));
  EXPECT_TRUE(back.isEqual(&wide));
  // The last pixel is compared with its number as well, since a mistake made alike in both
  // readings would leave the two images equal.
  EXPECT_EQ(back.getLocalValue().getPixel(119), static_cast<uint32_t>(119 * 99991 % 16777216));
}

// Every value type: what is written reads back as an equal value.
struct RoundTrip {
  ZpField::Type type;
  std::vector<std::string> tokens;
};

class FieldRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The values are compared, not the texts. Float tokens therefore need to be short enough for the
// written digits: 3.14159 comes back equal, while 3.14159265 would not.
TEST_P(FieldRoundTrip, WrittenTextReadsBackEqual) {
  std::unique_ptr<ZpField> field(ZpField::create(GetParam().type));
  feed(*field, GetParam().tokens);
  std::string const text = valueText(*field);
  std::unique_ptr<ZpField> back(ZpField::create(GetParam().type));
  feed(*back, tokenize(text));
  EXPECT_TRUE(back->isEqual(field.get())) << text;
}

// The MFString case puts a comma, a blank and brackets inside the quotes, where they must stay
// part of the string and not split or end the list.
INSTANTIATE_TEST_SUITE_P(
    EveryValueType, FieldRoundTrip,
    ::testing::Values(RoundTrip{ZpField::SFBool, {"TRUE"}}, RoundTrip{ZpField::SFColor, {"0.1", "0.5", "1"}},
                      RoundTrip{ZpField::SFFloat, {"-3.25e-05"}}, RoundTrip{ZpField::SFInt32, {"-2147483648"}},
                      RoundTrip{ZpField::SFRotation, {"0", "0.6", "0.8", "-1.5"}},
                      RoundTrip{ZpField::SFString, {"quote \" and \\ backslash"}},
                      RoundTrip{ZpField::SFTime, {"12.5"}}, RoundTrip{ZpField::SFVec2f, {"1", "-1"}},
                      RoundTrip{ZpField::SFVec3f, {"1", "2", "3"}},
                      RoundTrip{ZpField::MFColor, {"1", "0", "0", "0", "1", "0"}},
                      RoundTrip{ZpField::MFFloat, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15",
                                                   "16", "17", "18", "19", "20"}},
                      RoundTrip{ZpField::MFInt32, {"5"}}, RoundTrip{ZpField::MFRotation, {"1", "0", "0", "3.14159"}},
                      RoundTrip{ZpField::MFString, {"a", "b, c", "[d]"}}, RoundTrip{ZpField::MFTime, {"0", "1.5"}},
                      RoundTrip{ZpField::MFVec2f, {"0.5", "0.5", "1", "1"}},
                      RoundTrip{ZpField::MFVec3f, {"1", "2", "3", "4", "5", "6"}}));

}  // namespace
