/*
 * Checks that ZpImage::resizeImage picks single source pixels without blending, and what it does
 * with its buffer. Results are compared with tables of source rows and columns, and
 * resizeImageWithBuf must give the same bytes in memory the caller provides. Further tests cover
 * large widths, refused sizes and arguments, and when the image may reuse its buffer or must leave
 * it to a holder.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "ZpImage.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A wrapped image of distinct values (no grey check: verifyFormat only merges
// grey pixels, and these components differ).
Bytes pattern(size_t n) {
  Bytes b(n);
  // With three components, pixel p holds 22p, 22p + 7 and 22p + 14 (modulo 256), so a wrong column
  // or a swapped component shows up.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 7 + i / 3) & 0xFF);
  return b;
}

struct Source {
  // Declared before image because members are initialised in this order and image's initialiser
  // uses pixels.data().
  Bytes pixels;
  ZpImage image;
  Source(int w, int h, ZpImage::ZpColorFormat format)
      : pixels(pattern(size_t(w) * h * size_t(format))),
        image(ZpImage::kBottomUp, pixels.data(), w, h, format, 1) {}
};

Bytes resized(ZpImage& img) {
  return Bytes(img.data, img.data + size_t(img.width) * img.height * img.components);
}

TEST(ZpImageResize, GoldenPointSamples) {
  struct Case {
    int w, h, nw, nh;
    // The entries follow the destination pixel's centre, rounded down: (i + 0.5) * source /
    // destination. From 3 to 6 columns, i = 2 gives 2.5 * 3 / 6 = 1.25, so column 1.
    std::vector<int> rows, columns;  // source row per destination row, column per column
  } cases[] = {
      {4, 4, 2, 2, {1, 3}, {1, 3}},
      {3, 1, 6, 1, {0}, {0, 0, 1, 1, 2, 2}},
      {2, 3, 5, 7, {0, 0, 1, 1, 1, 2, 2}, {0, 0, 1, 1, 1}},
      {5, 2, 5, 4, {0, 0, 1, 1}, {0, 1, 2, 3, 4}},  // equal widths copy rows whole
      {7, 5, 1, 1, {2}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.nw) + "x" +
                 std::to_string(c.nh));
    Source s(c.w, c.h, ZpImage::kRGB);
    const Bytes original = s.pixels;
    ASSERT_EQ(s.image.resizeImage(c.nw, c.nh), 1);
    EXPECT_EQ(s.image.getWidth(), c.nw);
    EXPECT_EQ(s.image.getHeight(), c.nh);
    EXPECT_EQ(s.image.handedOut, 0);
    Bytes expected;
    for (int r : c.rows)
      for (int col : c.columns)
        for (int k = 0; k < 3; ++k) expected.push_back(original[size_t((r * c.w + col) * 3 + k)]);
    EXPECT_EQ(resized(s.image), expected);

    // The same through the caller-buffer variant.
    Bytes out(size_t(c.nw) * c.nh * 3);
    std::vector<short> store(out.size());
    ZpSize from{c.w, c.h, 1, 3}, to{c.nw, c.nh, 1, 3};
    // A copy, so that original stays untouched as the reference.
    Bytes src = original;
    ASSERT_EQ(ZpImage::resizeImageWithBuf(src.data(), out.data(), store.data(), from, to), 1);
    EXPECT_EQ(out, expected);
  }
}

TEST(ZpImageResize, WidthsBeyond16BitsAreSampledInFull) {
  // Halving 65536 columns takes the odd ones (powers of two keep the arithmetic exact).
  Source s(65536, 1, ZpImage::kLuminanceAlpha);
  const Bytes original = s.pixels;
  // 65536 is one more than 16 bits can hold. Destination column c centres on (c + 0.5) * 2 = 2c +
  // 1, and both result rows repeat the single source row.
  ASSERT_EQ(s.image.resizeImage(32768, 2), 1);
  const Bytes out = resized(s.image);
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < 32768; c += 97)
      for (int k = 0; k < 2; ++k)
        ASSERT_EQ(out[size_t((row * 32768 + c) * 2 + k)], original[size_t((2 * c + 1) * 2 + k)]) << c;
}

TEST(ZpImageResize, FailuresKeepThePixels) {
  ZpImage empty(ZpImage::kBottomUp);
  EXPECT_EQ(empty.resizeImage(2, 2), -1);
  Source s(4, 4, ZpImage::kRGB);
  unsigned char* before = s.image.data;
  const Bytes original = resized(s.image);
  // Sizes below 1 give -1, like an image without pixels; a size that is valid but too large gives
  // 0.
  EXPECT_EQ(s.image.resizeImage(0, 5), -1);
  EXPECT_EQ(s.image.resizeImage(5, -1), -1);
  EXPECT_EQ(s.image.resizeImage(100000, 100000), 0);  // too large: refused, nothing lost
  EXPECT_EQ(s.image.data, before);
  EXPECT_EQ(s.image.getWidth(), 4);
  EXPECT_EQ(resized(s.image), original);
}

TEST(ZpImageResize, AHandedOutBufferStaysWithItsHolder) {
  Source s(4, 2, ZpImage::kRGB);
  unsigned char* taken = s.image.getData();
  const Bytes kept(taken, taken + 4 * 2 * 3);
  ASSERT_EQ(s.image.resizeImage(2, 1), 1);  // smaller, but not the image's to reuse
  EXPECT_NE(s.image.data, taken);
  EXPECT_EQ(s.image.handedOut, 0);
  EXPECT_EQ(Bytes(taken, taken + kept.size()), kept);
  // Still readable after the resize, and the test's to free.
  ZpImage::freeData(taken);

  // An owned buffer large enough takes the result in place.
  Source t(4, 4, ZpImage::kRGB);
  unsigned char* own = t.image.data;
  ASSERT_EQ(t.image.resizeImage(2, 2), 1);
  EXPECT_EQ(t.image.data, own);
}

TEST(ZpImageResize, BufferVariantRefusesBadArguments) {
  Bytes src(12), dst(12);
  std::vector<short> store(12);
  // a and b differ only in their component count, which a resize cannot change.
  ZpSize a{2, 2, 1, 3}, b{2, 2, 1, 4};
  EXPECT_EQ(ZpImage::resizeImageWithBuf(src.data(), dst.data(), store.data(), a, b), 0);
  EXPECT_EQ(ZpImage::resizeImageWithBuf(nullptr, dst.data(), store.data(), a, a), 0);
  EXPECT_EQ(ZpImage::resizeImageWithBuf(src.data(), nullptr, store.data(), a, a), 0);
  EXPECT_EQ(ZpImage::resizeImageWithBuf(src.data(), dst.data(), nullptr, a, a), 0);
  ZpSize zero{0, 2, 1, 3};
  EXPECT_EQ(ZpImage::resizeImageWithBuf(src.data(), dst.data(), store.data(), zero, a), 0);
}

TEST(ZpImageResize, ReadRowWidensOneRow) {
  Source s(3, 2, ZpImage::kRGB);
  // -1 is no byte value, so an element that readRow leaves unset would be noticed.
  std::vector<short> row(9, -1);
  EXPECT_EQ(ZpImage::readRow(row.data(), 1, &s.image), 0);
  // Three pixels of three components put row 1 at offset 9.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(row[size_t(k)], short(s.image.data[9 + k]));
}

}  // namespace
