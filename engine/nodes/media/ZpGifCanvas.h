#pragma once

#include <cstdint>
#include <vector>

// The picture an animated GIF builds up frame by frame: each frame is drawn over what the
// previous ones left, at its offset, with its transparent pixels showing the picture
// beneath. Rows are kept bottom-up, as decoded images hold them; offsets count from the
// top left.
class ZpGifCanvas {
public:
  // The first frame's picture starts the canvas.
  ZpGifCanvas(unsigned char const* pixels, int width, int height, int components);

  // Draws a frame. A frame of the canvas's size, layout and no offset replaces it whole;
  // others write their colour bytes where they lie, skipping pixels whose alpha is 0.
  // False, the canvas unchanged, when the frame reaches past the canvas.
  bool place(unsigned char const* pixels, int width, int height, int components, int x, int y);

  unsigned char const* pixels() const { return pixels_.data(); }
  int width() const { return width_; }
  int height() const { return height_; }
  int components() const { return components_; }

private:
  int width_;
  int height_;
  int components_;
  std::vector<unsigned char> pixels_;
};
