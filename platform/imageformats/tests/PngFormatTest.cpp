/*
 * Feeds the PNG reader one small image for each colour type and bit depth of interest, then checks
 * interlacing, row order and images of many rows. make() sets the common header fields and
 * samples, and the tests add palettes, colour keys or transparency before encoding. The outcome is
 * 8-bit data of one to four components, where the count follows from the colours and whether there
 * is transparency, not from the colour type alone.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/ImageFormatsTest.h"
#include "support/PngFixture.h"

namespace {

class PngFormatTest : public ImageFormatsTest {};

// binaryAlpha is expected to be true only when the image has alpha and every alpha value, once
// reduced to 8 bits, is 0 or 255. An image without alpha expects false.
struct Case {
  const char* what;
  PngFixture png;
  int components;
  Bytes pixels;  // rows top to bottom
  bool binaryAlpha;
};

// samples holds one number for each channel of each pixel, row by row and unpacked, whatever the
// bit depth.
PngFixture make(int width, int height, int colorType, int bitDepth, std::vector<unsigned> samples) {
  PngFixture f;
  f.width = width, f.height = height, f.colorType = colorType, f.bitDepth = bitDepth;
  f.samples = std::move(samples);
  return f;
}

TEST_F(PngFormatTest, EveryColourTypeReadsToEightBitComponents) {
  std::vector<Case> cases;
  cases.push_back({"grey 8", make(2, 2, 0, 8, {0, 85, 170, 255}), 1, {0, 85, 170, 255}, false});
  cases.push_back({"grey 1", make(4, 1, 0, 1, {0, 1, 1, 0}), 1, {0, 255, 255, 0}, false});
  // Shallow greys are stretched to the full range: 4 bits scale by 255 / 15 = 17, so 5 becomes 85
  // and 10 becomes 170.
  cases.push_back({"grey 4", make(2, 2, 0, 4, {0, 5, 10, 15}), 1, {0, 85, 170, 255}, false});
  // The low byte is dropped without rounding: 0x12AB gives 0x12, where scaling to the nearest
  // value would give 0x13.
  cases.push_back({"grey 16 keeps high bytes", make(2, 1, 0, 16, {0x12AB, 0xFE01}), 1, {0x12, 0xFE}, false});
  cases.push_back({"grey-alpha 8", make(2, 1, 4, 8, {10, 255, 20, 128}), 2, {10, 255, 20, 128}, false});
  // An alpha of 0x00FF is not quite zero in 16 bits but becomes 0 once cut to its high byte, so
  // the result counts as binary.
  cases.push_back(
      {"grey-alpha 16", make(2, 1, 4, 16, {0x1000, 0xFFFF, 0x2000, 0x00FF}), 2, {0x10, 0xFF, 0x20, 0x00}, true});
  cases.push_back({"RGB 8",
                   make(2, 2, 2, 8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30}),
                   3,
                   {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30},
                   false});
  cases.push_back(
      {"RGB 16 keeps high bytes", make(1, 1, 2, 16, {0xABCD, 0x0102, 0x8000}), 3, {0xAB, 0x01, 0x80}, false});
  cases.push_back({"RGBA 8", make(2, 1, 6, 8, {1, 2, 3, 0, 4, 5, 6, 255}), 4, {1, 2, 3, 0, 4, 5, 6, 255}, true});
  cases.push_back({"RGBA 16", make(1, 1, 6, 16, {0x1122, 0x3344, 0x5566, 0x7788}), 4, {0x11, 0x33, 0x55, 0x77}, false});
  {
    PngFixture f = make(3, 1, 0, 8, {7, 9, 7});
    // A colour key adds an alpha component, so grey goes from one to two. Pixels equal to the key
    // keep their value and get alpha 0; the others get 255.
    f.colorKey = std::vector<unsigned>{7};
    cases.push_back({"grey with a colour key", f, 2, {7, 0, 9, 255, 7, 0}, true});
  }
  {
    PngFixture f = make(2, 1, 2, 8, {1, 2, 3, 4, 5, 6});
    f.colorKey = std::vector<unsigned>{4, 5, 6};
    cases.push_back({"RGB with a colour key", f, 4, {1, 2, 3, 255, 4, 5, 6, 0}, true});
  }
  {
    PngFixture f = make(4, 1, 3, 8, {0, 1, 2, 3});
    f.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 200};
    // The 128 alone is what makes this alpha not binary.
    f.paletteAlpha = {0, 128};  // entries past the table are opaque
    cases.push_back({"palette with tRNS", f, 4, {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 9, 9, 200, 255}, false});
  }
  {
    PngFixture f = make(3, 1, 3, 8, {0, 1, 0});
    f.palette = {255, 0, 0, 0, 255, 0};
    f.paletteAlpha = {0, 255};
    cases.push_back({"palette with binary tRNS", f, 4, {255, 0, 0, 0, 0, 255, 0, 255, 255, 0, 0, 0}, true});
  }
  {
    // Four 2-bit indices share one byte, with the first pixel in the highest bits. The descending
    // order makes a reader that starts from the low end return the colours reversed.
    PngFixture f = make(4, 1, 3, 2, {3, 2, 1, 0});
    f.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    cases.push_back({"palette of 2 bits", f, 3, {100, 110, 120, 70, 80, 90, 40, 50, 60, 10, 20, 30}, false});
  }
  {
    PngFixture f = make(3, 1, 3, 8, {0, 1, 2});
    // Every entry has equal red, green and blue, so the palette collapses to grey plus alpha, two
    // components instead of four.
    f.palette = {0, 0, 0, 128, 128, 128, 255, 255, 255};
    f.paletteAlpha = {255, 0};
    cases.push_back({"grey palette with tRNS", f, 2, {0, 255, 128, 0, 255, 255}, true});
  }
  {
    PngFixture f = make(2, 1, 3, 8, {1, 5});  // 5 is past the palette
    // Only indices 0 and 1 exist here; index 5 reads as black and the file is still accepted
    // without an error.
    f.palette = {0, 0, 0, 200, 100, 50};
    cases.push_back({"palette index past the palette", f, 3, {200, 100, 50, 0, 0, 0}, false});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearLog();
    const std::string path = write("case.png", c.png.encode());
    const ReadResult r = read(path);
    ASSERT_EQ(r.result, 1) << log();
    EXPECT_EQ(r.width, c.png.width);
    EXPECT_EQ(r.height, c.png.height);
    EXPECT_EQ(r.components, c.components);
    EXPECT_EQ(r.pixels, c.pixels);
    EXPECT_EQ(r.binaryAlpha, c.binaryAlpha);
    EXPECT_TRUE(errors().empty()) << log();
  }
}

TEST_F(PngFormatTest, InterlacedImagesReadInRowOrderBottomUpOnRequest) {
  // A fixed seed keeps the bytes the same on each run. With a size of 13 x 11, neither side a
  // multiple of 8, the interlacing passes also meet incomplete 8 x 8 cells.
  std::mt19937 rng(5);
  PngFixture plain = make(13, 11, 2, 8, {});
  for (int i = 0; i < 13 * 11 * 3; ++i) plain.samples.push_back(rng() & 0xFF);
  PngFixture interlaced = plain;
  interlaced.interlaced = true;

  Bytes topDown;
  for (unsigned v : plain.samples) topDown.push_back(static_cast<unsigned char>(v));
  Bytes bottomUp;
  // A row is 13 * 3 = 39 bytes, and the copy runs from row 10 down to row 0.
  for (int y = 10; y >= 0; --y)
    bottomUp.insert(bottomUp.end(), topDown.begin() + y * 39, topDown.begin() + y * 39 + 39);

  // Both files hold the same samples, so one pair of expected results serves for both.
  for (const PngFixture* f : {&plain, &interlaced}) {
    const std::string path = write(f->interlaced ? "adam7.png" : "plain.png", f->encode());
    const ReadResult fileRows = read(path);
    ASSERT_EQ(fileRows.result, 1) << log();
    EXPECT_EQ(fileRows.pixels, topDown);
    const ReadResult flipped = read(path, ZpImage::kBottomUp);
    ASSERT_EQ(flipped.result, 1);
    EXPECT_EQ(flipped.pixels, bottomUp);
  }
}

TEST_F(PngFormatTest, LargerImagesSpanManyPages) {
  // Pages are strips of rows; an image several strips tall must come out whole.
  const int w = 700, h = 300;
  PngFixture f = make(w, h, 6, 8, {});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f.samples.insert(f.samples.end(), {unsigned(x & 0xFF), unsigned(y & 0xFF), unsigned((x ^ y) & 0xFF), 200});
  const ReadResult r = read(write("large.png", f.encode()), ZpImage::kBottomUp);
  ASSERT_EQ(r.result, 1) << log();
  ASSERT_EQ(r.pixels.size(), size_t(w) * h * 4);
  // The first and last rows and columns, their neighbours and the middle stand for the whole,
  // which keeps the number of comparisons small.
  for (int y : {0, 1, 150, 298, 299})
    for (int x : {0, 1, 350, 699}) {
      // Row y of the file lies h - 1 - y rows into the buffer, so y = 0 is found at row 299.
      const unsigned char* p = &r.pixels[(size_t(h - 1 - y) * w + size_t(x)) * 4];  // bottom-up
      // Values wrap at 256 as they did when the samples were made: x = 350 is stored as 94.
      EXPECT_EQ(Bytes(p, p + 4), (Bytes{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 200})) << x << "," << y;
    }
}

TEST_F(PngFormatTest, TheRepositoryCheckerReads) {
  const ReadResult r = read(std::string(HVPL_TEST_WORLDS) + "/checker.png");
  ASSERT_EQ(r.result, 1) << log();
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height, 2);
  EXPECT_EQ(r.components, 3);
  // The expected pixels mirror the stored checker.png, top row first, and change with it.
  EXPECT_EQ(r.pixels, (Bytes{230, 230, 230, 40, 60, 160, 40, 60, 160, 230, 230, 230}));
}

}  // namespace
