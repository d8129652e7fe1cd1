#pragma once

#include <cstdint>
#include <functional>
#include <utility>

// Turns the render window's pointer reports into pointer events for the sensors, as the
// user navigator does when no navigation gesture is under way: a move is kind 2, the
// first button pressed 1, the last released 0; the pointer leaving the render area gives
// 4 once and coming back 3. Used on the transaction thread.
class ZpPointerRelay {
public:
  // Passes one event on (kind, window pixels); answers whether a sensor consumed it.
  using Sink = std::function<uint32_t(int32_t kind, int32_t x, int32_t y)>;

  explicit ZpPointerRelay(Sink sink) : sink_(std::move(sink)) {}

  void setExtent(int32_t width, int32_t height);
  void move(int32_t x, int32_t y);
  // Entries: 1 pressed, anything else up (left, middle, right).
  void buttons(int32_t x, int32_t y, int32_t const* entries, int32_t count);

  bool isInWindow() const { return inWindow_; }
  bool isButtonDown() const { return buttonDown_; }

private:
  void checkEnterExit();
  void pass(int32_t kind) { sink_(kind, x_, y_); }

  Sink sink_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t x_ = 0;
  int32_t y_ = 0;
  bool inWindow_ = true;
  bool buttonDown_ = false;
};
