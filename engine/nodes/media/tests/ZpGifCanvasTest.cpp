#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZpGifCanvas.h"

namespace {

using namespace mediatest;

// Pictures as text, one letter per pixel (its red byte), rows top first; stored bottom-up
// with the other bytes 0 (alpha 255 in four-component pictures, except for '.', which is
// transparent).
std::vector<unsigned char> picture(std::vector<std::string> const& rowsFromTop, int components) {
  std::vector<unsigned char> out;
  for (auto row = rowsFromTop.rbegin(); row != rowsFromTop.rend(); ++row)
    for (char c : *row) {
      out.push_back(static_cast<unsigned char>(c));
      for (int k = 1; k < components; ++k) out.push_back(k == 3 ? (c == '.' ? 0 : 255) : 0);
    }
  return out;
}

std::vector<std::string> rows(ZpGifCanvas const& canvas) {
  std::vector<std::string> out(size_t(canvas.height()));
  for (int r = 0; r < canvas.height(); ++r)
    for (int c = 0; c < canvas.width(); ++c) {
      size_t const at = (size_t(r) * size_t(canvas.width()) + size_t(c)) * size_t(canvas.components());
      out[size_t(canvas.height() - 1 - r)] += static_cast<char>(canvas.pixels()[at]);
    }
  return out;
}

TEST(GifCanvas, FramesAreDrawnOverWhatTheEarlierOnesLeft) {
  auto const first = picture({"aaaa", "aaaa", "aaaa"}, 3);
  ZpGifCanvas canvas(first.data(), 4, 3, 3);

  // A 2 x 2 frame at (1, 1), offsets from the top left.
  auto const patch = picture({"bc", "de"}, 3);
  ASSERT_TRUE(canvas.place(patch.data(), 2, 2, 3, 1, 1));
  EXPECT_EQ(rows(canvas), (std::vector<std::string>{"aaaa", "abca", "adea"}));

  // Transparent pixels of a four-component frame leave the canvas as it was.
  auto const holes = picture({"x.y"}, 4);
  ASSERT_TRUE(canvas.place(holes.data(), 3, 1, 4, 1, 0));
  EXPECT_EQ(rows(canvas), (std::vector<std::string>{"axay", "abca", "adea"}));

  // A frame of the whole size replaces the canvas.
  auto const whole = picture({"ffff", "ffff", "ffff"}, 3);
  ASSERT_TRUE(canvas.place(whole.data(), 4, 3, 3, 0, 0));
  EXPECT_EQ(rows(canvas), (std::vector<std::string>{"ffff", "ffff", "ffff"}));
}

TEST(GifCanvas, AFrameReachingPastTheCanvasIsRefused) {
  auto const first = picture({"aaa", "aaa"}, 3);
  auto const patch = picture({"bb", "bb"}, 3);
  struct {
    int x, y;
  } const outside[] = {{2, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (auto const& at : outside) {
    ZpGifCanvas canvas(first.data(), 3, 2, 3);
    EXPECT_FALSE(canvas.place(patch.data(), 2, 2, 3, at.x, at.y)) << at.x << "," << at.y;
    EXPECT_EQ(rows(canvas), (std::vector<std::string>{"aaa", "aaa"}));
  }
  ZpGifCanvas canvas(first.data(), 3, 2, 3);
  EXPECT_TRUE(canvas.place(patch.data(), 2, 2, 3, 1, 0)) << "touching the edges is inside";
  EXPECT_EQ(rows(canvas), (std::vector<std::string>{"abb", "abb"}));
}

}  // namespace
