#pragma once

#include <array>
#include <cstdint>

// The window a renderer draws into: its client rectangle (left, top, right, bottom and
// four further values kept at 0) and what the platform tells about the window.
class ZpRenderTarget {
public:
  using Rect = std::array<int32_t, 8>;

  ZpRenderTarget() = default;
  ZpRenderTarget(const ZpRenderTarget&) = delete;
  ZpRenderTarget& operator=(const ZpRenderTarget&) = delete;
  virtual ~ZpRenderTarget() = default;

  virtual void setRect(const Rect& rect) { mRect = rect; }
  virtual Rect getRect() const { return mRect; }
  // The platform window handle.
  virtual void* getWindow() const = 0;
  // Colour depth in bits per pixel.
  virtual int32_t getDepth() const = 0;

private:
  Rect mRect{};
};
