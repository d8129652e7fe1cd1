#pragma once

#include <cstdint>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// What the X server shows of a rectangle of an X window: 0xRRGGBB pixels, row by row; empty
// when it could not be read.
inline std::vector<uint32_t> xWindowPixels(Display* x, Window window, int left, int top, int width, int height) {
  XSync(x, False);
  XImage* image = XGetImage(x, window, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<uint32_t> shown(size_t(width) * size_t(height));
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px)
      shown[size_t(py) * size_t(width) + size_t(px)] = uint32_t(XGetPixel(image, px, py)) & 0xffffffu;
  XDestroyImage(image);
  return shown;
}
