#pragma once

#include <cstdint>

// The host window area a view is made in: the control's client rectangle and its window.
class ZpWindowInfo {
public:
  ZpWindowInfo(int32_t left, int32_t top, int32_t width, int32_t height, void* window)
      : window(window), left_(left), top_(top), width_(width), height_(height) {}
  virtual ~ZpWindowInfo() = default;
  virtual int32_t getLeft() const { return left_; }
  virtual int32_t getTop() const { return top_; }
  virtual int32_t getWidth() const { return width_; }
  virtual int32_t getHeight() const { return height_; }

  // The host window handle.
  void* window;

private:
  int32_t left_;
  int32_t top_;
  int32_t width_;
  int32_t height_;
};
