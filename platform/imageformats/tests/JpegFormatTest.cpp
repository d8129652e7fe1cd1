/*
 * Encodes JPEGs from flat blocks of colour and checks the decoded size, components, row order and
 * quality. blocks() builds the input and expand() the expected pixels over the same layout, and
 * expectNear() compares them with a tolerance because JPEG is lossy. CMYK input goes in as inks
 * and is expected back as RGB, which is why the two builders take separate colour lists.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ImageFormatsTest.h"
#include "support/JpegFixture.h"

namespace {

class JpegFormatTest : public ImageFormatsTest {};

// Blocks of one colour, with colour kept at every pixel, survive the transform
// almost exactly; samples are compared with a small allowance for rounding in
// the colour conversion.
void expectNear(const Bytes& got, const Bytes& want, int allowance) {
  // A failed assertion leaves only this helper, so the calling test goes on with its next check.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (std::abs(int(got[i]) - int(want[i])) > allowance) {
      // One report is enough: a wrong colour would otherwise repeat for every sample of its block.
      ADD_FAILURE() << "sample " << i << ": " << int(got[i]) << " instead of " << int(want[i]);
      return;
    }
}

// width x height pixels of components samples, filled by 16 x 16 blocks from colours.
JpegFixture blocks(int width, int height, int components, const std::vector<Bytes>& colours) {
  JpegFixture f;
  f.width = width, f.height = height, f.components = components, f.quality = 100, f.fullChroma = true;
  // Rounded up so that a partial block at the right edge counts: a width of 19 gives (19 + 15) /
  // 16 = 2 blocks.
  const int across = (width + 15) / 16;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Blocks are numbered row by row and the colours repeat when they run out. In a 32 x 32
      // image, pixel (20, 18) lies in block 1 * 2 + 1 = 3 and takes the fourth colour.
      const Bytes& c = colours[size_t((y / 16) * across + x / 16) % colours.size()];
      f.samples.insert(f.samples.end(), c.begin(), c.end());
    }
  return f;
}

// The block arithmetic has to stay the same as in blocks(), or expected pixels would move to other
// blocks than the encoded ones.
Bytes expand(int width, int height, const std::vector<Bytes>& colours) {
  Bytes out;
  const int across = (width + 15) / 16;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Bytes& c = colours[size_t((y / 16) * across + x / 16) % colours.size()];
      out.insert(out.end(), c.begin(), c.end());
    }
  return out;
}

TEST_F(JpegFormatTest, GreyRgbAndCmykReadAsLuminanceAndRgb) {
  struct Case {
    const char* what;
    JpegFixture jpeg;
    int components;
    Bytes expected;
  };
  const std::vector<Bytes> greys = {{20}, {200}, {128}, {255}};
  const std::vector<Bytes> colours = {{255, 0, 0}, {0, 0, 255}, {40, 200, 90}, {250, 250, 10}};
  // Adobe CMYK is stored inverted: 255 is no ink. Red is magenta and yellow ink;
  // the third block is 50% black over cyan.
  const std::vector<Bytes> inks = {{255, 0, 0, 255}, {255, 255, 255, 255}, {0, 255, 255, 127}, {255, 255, 255, 0}};
  // Each channel is its inverted ink times the inverted black over 255: the third block gives 0,
  // then 255 * 127 / 255 = 127 twice. With black at 0 the result is black whatever the inks.
  const std::vector<Bytes> inkColours = {{255, 0, 0}, {255, 255, 255}, {0, 127, 127}, {0, 0, 0}};
  JpegFixture progressive = blocks(32, 32, 3, colours);
  progressive.progressive = true;
  const Case cases[] = {
      {"grey", blocks(32, 32, 1, greys), 1, expand(32, 32, greys)},
      {"RGB", blocks(32, 32, 3, colours), 3, expand(32, 32, colours)},
      {"RGB, progressive", progressive, 3, expand(32, 32, colours)},
      {"CMYK", blocks(32, 32, 4, inks), 3, expand(32, 32, inkColours)},
      {"odd size", blocks(19, 7, 3, colours), 3, expand(19, 7, colours)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearLog();
    const ReadResult r = read(write("case.jpg", c.jpeg.encode()));
    ASSERT_EQ(r.result, 1) << log();
    EXPECT_EQ(r.width, c.jpeg.width);
    EXPECT_EQ(r.height, c.jpeg.height);
    EXPECT_EQ(r.components, c.components);
    expectNear(r.pixels, c.expected, 3);
    EXPECT_TRUE(errors().empty()) << log();
  }
}

TEST_F(JpegFormatTest, BottomUpRowsAreTheFileRowsReversed) {
  const std::vector<Bytes> colours = {{255, 0, 0}, {0, 255, 0}};
  const JpegFixture f = blocks(16, 32, 3, colours);  // red above green
  const std::string path = write("rows.jpg", f.encode());
  const ReadResult top = read(path), bottom = read(path, ZpImage::kBottomUp);
  ASSERT_EQ(top.result, 1);
  ASSERT_EQ(bottom.result, 1);
  // Only the first pixel is compared: it is red from the file's top row, and green from its last
  // row when read bottom-up.
  EXPECT_NEAR(top.pixels[0], 255, 3);
  EXPECT_NEAR(bottom.pixels[0], 0, 3);
  EXPECT_NEAR(bottom.pixels[1], 255, 3);
}

TEST_F(JpegFormatTest, QualityIsTheSettingTheFileWasWrittenWith) {
  for (int quality : {10, 50, 75, 90, 100}) {
    SCOPED_TRACE(quality);
    JpegFixture f = blocks(16, 16, 3, {{10, 20, 30}});
    f.quality = quality;
    const std::string path = write("q.jpg", f.encode());
    ZpImage image(ZpImage::kBottomUp);
    const char* name = path.c_str();
    ASSERT_EQ(image.readImage(name), 1);
    // JPEG stores quantisation tables and no quality number, so the setting has to be worked back
    // from what the file holds. The match is exact, without an allowance.
    EXPECT_EQ(image.getProperty(ZpImage::kQuality), quality);
    // 40 is none of the qualities written, so reading it back proves that a set value replaces the
    // one found in the file.
    image.setProperty(ZpImage::kQuality, 40);
    EXPECT_EQ(image.getProperty(ZpImage::kQuality), 40);
  }
}

}  // namespace
