/*
 * Parses small worlds that carry an SFImage value and compares the logged errors, the logged
 * warnings and the image the node holds afterwards. The table test runs one PixelTexture per
 * ImageCase row. The second test puts one oversized image into a PROTO default, a PixelTexture and
 * a Script field, and then makes an instance of the PROTO. Log capture has to start before the
 * text is fed, and nodes are looked at while their parser still lives. The table's texts end with
 * repeatS FALSE, which differs from the field's default TRUE, so a parser that loses its place
 * after the image is noticed.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "SField.h"
#include "VbImage.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpVProto.h"
#include "ZpVrmlError.h"
#include "support/ParserTestSupport.h"

// SFImage values as the parser reads them: the pixel store follows the pixels the text
// gives, a size beyond the largest image is refused at its line, and a pixel count
// that differs from the size is reported. None of these ends the parse.
namespace {

std::string const h(parsertest::header);

VbImage const& imageOf(ZpNode* node, char const* field = "image") {
  // The cast is unchecked: the named field has to exist and be an SFImage. The Script in the last
  // test has no "image" field, hence the parameter.
  return static_cast<SField<VbImage>*>(node->getNodeData()->getField(VbString(field)))->getLocalValue();
}

struct ImageCase {
  char const* name;
  std::string text;
  // Whole log lines with their code, in the order logged. An empty list demands that nothing of
  // that kind was logged.
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  // What the first top-level node's image holds afterwards.
  int32_t width, height, components;
  // Compared from pixel 0 to the end of this list, so an empty list checks no pixel and only the
  // three sizes count.
  std::vector<uint32_t> pixels;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ImageCase. Without it a failure would print the raw bytes of the row.
void PrintTo(ImageCase const& c, std::ostream* out) { *out << c.name; }

class ParserImages : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ParserImages, ReadReportAndKeepLoading) {
  ImageCase const& c = GetParam();
  // Called ahead of the capture, so that anything this call may log stays out of the compared
  // lines.
  parsertest::builtins();
  parsertest::LogLines log;
  ZpVrmlParser parser(nullptr, parsertest::builtins().dictionaries());
  // A refused image is logged but the parse is still accepted; the node checks below make sense
  // only after a complete parse.
  ASSERT_EQ(parsertest::feed(parser, c.text), ZpVrmlAccepted);
  EXPECT_EQ(log.of("error"), c.errors);
  EXPECT_EQ(log.of("warning"), c.warnings);
  ASSERT_GE(parser.getTopLevelNodes().getNum(), 1);
  ZpNode* const node = parser.getTopLevelNodes().get1LocalValue(0);
  VbImage const& image = imageOf(node);
  EXPECT_EQ(image.getWidth(), c.width);
  EXPECT_EQ(image.getHeight(), c.height);
  EXPECT_EQ(image.getComponents(), c.components);
  for (size_t i = 0; i < c.pixels.size(); ++i) EXPECT_EQ(image.getPixel(static_cast<int32_t>(i)), c.pixels[i]) << i;
  // The fields after the image are still read.
  EXPECT_FALSE(static_cast<SField<bool>*>(node->getNodeData()->getField(VbString("repeatS")))->getLocalValue());
}

INSTANTIATE_TEST_SUITE_P(
    Values, ParserImages,
    ::testing::Values(
        ImageCase{"exact", h + "PixelTexture { image 2 2 3 0xFF0000 0x00FF00 0x0000FF 0xFFFFFF repeatS FALSE }", {}, {},
                  2, 2, 3, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}},
        ImageCase{"no components, no pixels", h + "PixelTexture { image 4 2 0 repeatS FALSE }", {}, {}, 4, 2, 0, {}},
        ImageCase{"two gigabytes declared",
                  h + "PixelTexture {\n  image 46340 46340 1\n  repeatS FALSE\n}",
                  {"[error 0xc00004f1] Error parsing 'image' at line 3: SFImage 46340 x 46340 x 1 is larger than the "
                   "largest image the player takes (33554432 bytes); the value is ignored"},
                  {}, 0, 0, 0, {}},
        ImageCase{"too many pixels whatever the components, with pixels following",
                  h + "PixelTexture { image 100000 100000 0 0x01 0x02 repeatS FALSE }",
                  {"[error 0xc00004f1] Error parsing 'image' at line 2: SFImage 100000 x 100000 x 0 is larger than the "
                   "largest image the player takes (33554432 bytes); the value is ignored"},
                  {}, 0, 0, 0, {}},
        ImageCase{"one byte over",
                  h + "PixelTexture { image 4097 2048 4 repeatS FALSE }",
                  {"[error 0xc00004f1] Error parsing 'image' at line 2: SFImage 4097 x 2048 x 4 is larger than the "
                   "largest image the player takes (33554432 bytes); the value is ignored"},
                  {}, 0, 0, 0, {}},
        ImageCase{"five components",
                  h + "PixelTexture { image 1 1 5 0xFF repeatS FALSE }",
                  {"[error 0xc00004f5] Error parsing 'image' at line 2: SFImage 1 x 1 x 5 has 5 components per pixel, "
                   "not 1 to 4; the value is ignored"},
                  {}, 0, 0, 0, {}},
        ImageCase{"negative size",
                  h + "PixelTexture { image -1 2 3 0xFF 0xFF repeatS FALSE }",
                  {"[error 0xc00004f4] Error parsing 'image' at line 2: SFImage -1 x 2 x 3 has a negative size; the "
                   "value is ignored"},
                  {}, 0, 0, 0, {}},
        ImageCase{"fewer pixels than declared",
                  h + "PixelTexture {\n  image 2 2 1\n    0x10 0x20\n    0x30\n  repeatS FALSE\n}",
                  {"[error 0xc00004f2] Error parsing 'image' at line 3: SFImage 2 x 2 x 1 declares 4 pixels but gives "
                   "3; the value is ignored"},
                  {}, 0, 0, 0, {}},
        ImageCase{"more pixels than declared", h + "PixelTexture { image 2 1 1 0x10 0x20 0x30 repeatS FALSE }", {},
                  {"[warning 0x800004f3] Warning parsing 'image' at line 2: SFImage 2 x 1 x 1 declares 2 pixels but "
                   "gives 3; the extra pixels are ignored"},
                  2, 1, 1, {0x10, 0x20}}),
    [](::testing::TestParamInfo<ImageCase> const& info) {
      // GoogleTest takes only letters, digits and underscores in a test name, so "one byte over"
      // becomes "one_byte_over". Names must stay distinct after this replacement. The cast matters
      // because isalnum is undefined for a negative char.
      std::string name;
      for (char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// Three huge declarations once took gigabytes; now each is one error and nothing is held.
TEST(ParserImageChecks, HugeImagesInDefaultsAndNodesAreEachRefusedOnce) {
  parsertest::builtins();
  parsertest::LogLines log;
  ZpVrmlParser parser(nullptr, parsertest::builtins().dictionaries());
  ASSERT_EQ(parsertest::feed(parser, h +
                                         "PROTO Tile [ field SFImage picture 46340 46340 1 ] { PixelTexture { image "
                                         "IS picture } }\n"
                                         "PixelTexture { image 46340 46340 1 }\n"
                                         "DEF S Script { field SFImage picture 46340 46340 1 }\n"
                                         "Tile { }\n"),
            ZpVrmlAccepted);
  std::vector<std::string> const errors = log.of("error");
  // Four places involve the image but three errors are due: "Tile { }" takes over a default that
  // was already refused. The check is an ASSERT because the lines below index the list.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("Error parsing 'picture' at line 2: SFImage 46340 x 46340 x 1"), std::string::npos);
  EXPECT_NE(errors[1].find("Error parsing 'image' at line 3: SFImage 46340 x 46340 x 1"), std::string::npos);
  EXPECT_NE(errors[2].find("Error parsing 'picture' at line 4: SFImage 46340 x 46340 x 1"), std::string::npos);
  // PixelTexture, Script and Tile; the PROTO declaration adds no node.
  EXPECT_EQ(parser.getTopLevelNodes().getNum(), 3);
  ZpVProto* const tile = parser.findProto(VbString("Tile"));
  ASSERT_NE(tile, nullptr);
  auto const* picture = static_cast<SField<VbImage> const*>(tile->getField(0));
  // No bytes are held for the refused default, nor below for the two nodes that gave the value
  // themselves.
  EXPECT_EQ(picture->getLocalValue().getNumBytes(), 0);
  EXPECT_EQ(imageOf(parser.getTopLevelNodes().get1LocalValue(0)).getNumBytes(), 0);
  EXPECT_EQ(imageOf(parser.getTopLevelNodes().get1LocalValue(1), "picture").getNumBytes(), 0);
}

}  // namespace
