#include <gtest/gtest.h>

#include <string>

#include "support/BmpFixture.h"
#include "support/ImageFormatsTest.h"

namespace {

class BmpFormatTest : public ImageFormatsTest {};

const Bytes kPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};  // red, green, blue, yellow

// Rows given top to bottom, returned bottom to top as a bottom-up read gives them.
Bytes bottomUp(const Bytes& topDown, int width, int height, int components) {
  Bytes out;
  const size_t row = size_t(width) * size_t(components);
  for (int y = height - 1; y >= 0; --y)
    out.insert(out.end(), topDown.begin() + ptrdiff_t(y * row), topDown.begin() + ptrdiff_t((y + 1) * row));
  return out;
}

Bytes colours(const std::vector<uint32_t>& indices, const Bytes& palette) {
  Bytes out;
  for (uint32_t i : indices) out.insert(out.end(), palette.begin() + i * 3, palette.begin() + i * 3 + 3);
  return out;
}

BmpFixture bmp(int width, int height, int bits, std::vector<uint32_t> pixels) {
  BmpFixture b;
  b.width = width, b.height = height, b.bitsPerPixel = bits, b.pixels = std::move(pixels);
  if (bits <= 8) b.palette = kPalette;
  return b;
}

TEST_F(BmpFormatTest, AHandWrittenFileReadsBottomUp) {
  // 2 x 2, 24 bits: the bottom row (blue, white) comes first, rows padded to 4 bytes.
  const Bytes file = {
      'B', 'M', 70,  0,   0,    0,    0, 0, 0,    0,    54, 0, 0, 0,                     // file header
      40,  0,   0,   0,   2,    0,    0, 0, 2,    0,    0,  0, 1, 0, 24, 0, 0, 0, 0, 0,  // information header
      16,  0,   0,   0,   0x13, 0x0B, 0, 0, 0x13, 0x0B, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0,
      255, 0,   0,   255, 255,  255,  0, 0,   // blue, white
      0,   0,   255, 0,   255,  0,    0, 0};  // red, green
  const std::string path = write("hand.bmp", file);
  const ReadResult r = read(path, ZpImage::kBottomUp);
  ASSERT_EQ(r.result, 1) << log();
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height, 2);
  EXPECT_EQ(r.components, 3);
  EXPECT_EQ(r.pixels, (Bytes{0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}));
  const ReadResult fileRows = read(path, ZpImage::kFileRows);
  EXPECT_EQ(fileRows.pixels, r.pixels);  // the file's own order is bottom-up too
}

TEST_F(BmpFormatTest, DepthsHeadersAndRowOrders) {
  struct Case {
    const char* what;
    BmpFixture bmp;
    int components;
    Bytes topDown;  // expected, rows top to bottom
  };
  const std::vector<uint32_t> rgb24 = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0xFFFF00, 0x00FFFF};
  const Bytes rgb24Bytes = {255, 0, 0, 0, 255, 0, 0, 0, 255, 16, 32, 48, 255, 255, 0, 0, 255, 255};
  const std::vector<uint32_t> indices = {0, 1, 2, 3, 3, 2, 1, 0, 1, 2};
  std::vector<Case> cases;
  cases.push_back({"24 bits", bmp(3, 2, 24, rgb24), 3, rgb24Bytes});
  {
    BmpFixture b = bmp(3, 2, 24, rgb24);
    b.topDown = true;
    cases.push_back({"24 bits top-down", b, 3, rgb24Bytes});
  }
  cases.push_back({"8-bit palette", bmp(5, 2, 8, indices), 3, colours(indices, kPalette)});
  {
    BmpFixture b = bmp(5, 2, 8, indices);
    b.topDown = true;
    cases.push_back({"8-bit palette top-down", b, 3, colours(indices, kPalette)});
  }
  cases.push_back({"4-bit palette", bmp(5, 2, 4, indices), 3, colours(indices, kPalette)});
  {
    const std::vector<uint32_t> bits = {1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1};
    cases.push_back({"1-bit palette", bmp(9, 2, 1, bits), 3, colours(bits, kPalette)});
  }
  {
    BmpFixture b = bmp(2, 1, 8, {0, 7});  // 7 is past the palette
    cases.push_back({"index past the palette", b, 3, {255, 0, 0, 0, 0, 0}});
  }
  cases.push_back({"16 bits 5-5-5",
                   bmp(4, 1, 16, {0x7C00, 0x03E0, 0x001F, 0x4210}),
                   3,
                   {255, 0, 0, 0, 255, 0, 0, 0, 255, 132, 132, 132}});
  {
    BmpFixture b = bmp(3, 1, 16, {0xF800, 0x07E0, 0x0010});
    b.compression = 3;
    b.masks[0] = 0xF800, b.masks[1] = 0x07E0, b.masks[2] = 0x001F;
    cases.push_back({"16 bits 5-6-5 bit fields", b, 3, {255, 0, 0, 0, 255, 0, 0, 0, 132}});
  }
  cases.push_back({"32 bits, unused fourth byte", bmp(2, 1, 32, {0x00FF0000, 0x000000FF}), 3, {255, 0, 0, 0, 0, 255}});
  cases.push_back({"32 bits with alpha", bmp(2, 1, 32, {0x80FF0000, 0xFF0000FF}), 4, {255, 0, 0, 128, 0, 0, 255, 255}});
  {
    BmpFixture b = bmp(2, 2, 32, {0xFF00FF00, 0x00FF0000, 0x000000FF, 0xFFFFFF00});
    b.headerSize = 124;
    b.compression = 3;
    b.masks[0] = 0x00FF0000, b.masks[1] = 0x0000FF00, b.masks[2] = 0x000000FF, b.masks[3] = 0xFF000000;
    b.topDown = true;
    cases.push_back({"32 bits, version 5 header with an alpha mask",
                     b,
                     4,
                     {0, 255, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 0, 255}});
  }
  {
    BmpFixture b = bmp(3, 2, 24, rgb24);
    b.headerSize = 108;
    cases.push_back({"24 bits, version 4 header", b, 3, rgb24Bytes});
  }
  {
    BmpFixture b = bmp(3, 2, 24, rgb24);
    b.headerSize = 12;
    cases.push_back({"24 bits, core header", b, 3, rgb24Bytes});
  }
  {
    BmpFixture b = bmp(5, 2, 8, indices);
    b.headerSize = 12;
    cases.push_back({"8-bit palette, core header", b, 3, colours(indices, kPalette)});
  }
  {
    // 4 x 3. Bottom row: a run of three 1s, end of line. Middle row: three literal
    // pixels 2 1 2 (padded), a run of one 3, end of line. Top row: move two right,
    // a run of two 1s, end of bitmap. Skipped pixels keep index 0.
    BmpFixture b = bmp(4, 3, 8, {});
    b.compression = 1;
    b.runs = {3, 1, 0, 0, 0, 3, 2, 1, 2, 0, 1, 3, 0, 0, 0, 2, 2, 0, 2, 1, 0, 1};
    cases.push_back({"8-bit run-length", b, 3, colours({0, 0, 1, 1, 2, 1, 2, 3, 1, 1, 1, 0}, kPalette)});
  }
  {
    // 5 x 2. Bottom row: a run of five alternating 1 and 2. Top row: literal 3 1 2,
    // then a run of two 3s.
    BmpFixture b = bmp(5, 2, 4, {});
    b.compression = 2;
    b.runs = {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 2, 0x33, 0, 1};
    cases.push_back({"4-bit run-length", b, 3, colours({3, 1, 2, 3, 3, 1, 2, 1, 2, 1}, kPalette)});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearLog();
    const ReadResult r = read(write("case.bmp", c.bmp.encode()), ZpImage::kBottomUp);
    ASSERT_EQ(r.result, 1) << log();
    EXPECT_EQ(r.width, c.bmp.width);
    EXPECT_EQ(r.height, c.bmp.height);
    EXPECT_EQ(r.components, c.components);
    EXPECT_EQ(r.pixels, bottomUp(c.topDown, c.bmp.width, c.bmp.height, c.components));
    EXPECT_TRUE(errors().empty()) << log();
  }
}

}  // namespace
