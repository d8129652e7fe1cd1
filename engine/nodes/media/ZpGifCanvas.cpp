/*
 * Keeps one picture in memory and draws later frames onto it. The constructor raises negative
 * sizes to zero, zeroes the buffer and copies the first picture in; place then either overwrites
 * the whole buffer or checks the bounds and copies pixel by pixel.
 */
#include "ZpGifCanvas.h"

#include <algorithm>
#include <cstring>

ZpGifCanvas::ZpGifCanvas(unsigned char const* pixels, int width, int height, int components)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), components_(std::max(components, 1)) {
  pixels_.assign(size_t(width_) * size_t(height_) * size_t(components_), 0);
  if (pixels != nullptr) std::memcpy(pixels_.data(), pixels, pixels_.size());
}

bool ZpGifCanvas::place(unsigned char const* pixels, int width, int height, int components, int x, int y) {
  if (pixels == nullptr || width < 0 || height < 0 || components < 1) return false;
  if (x == 0 && y == 0 && width == width_ && height == height_ && components == components_) {
    std::memcpy(pixels_.data(), pixels, pixels_.size());
    return true;
  }
  if (x < 0 || y < 0 || int64_t(x) + width > width_ || int64_t(y) + height > height_) return false;
  // At most three bytes are copied per pixel, so a fourth byte of the canvas keeps its value.
  int const colours = std::min(3, std::min(components, components_));
  for (int row = 0; row < height; ++row) {
    unsigned char const* from = pixels + size_t(height - 1 - row) * size_t(width) * size_t(components);
    // With height_ 10, height 4 and y 2, row 0 reads the frame's stored row 3 and writes the
    // canvas's stored row 7.
    size_t const target = size_t(height_ - 1 - (y + row)) * size_t(width_) + size_t(x);
    unsigned char* to = pixels_.data() + target * size_t(components_);
    for (int column = 0; column < width; ++column, from += components, to += components_) {
      if (components == 4 && from[3] == 0) continue;
      std::memcpy(to, from, size_t(colours));
    }
  }
  return true;
}
