#include "ZpPointerRelay.h"

#include "ZpEventHandler.h"

void ZpPointerRelay::setExtent(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  checkEnterExit();
}

void ZpPointerRelay::checkEnterExit() {
  // Before the first extent nothing is known about the window.
  if (width_ <= 0 || height_ <= 0) return;
  bool const inside = x_ >= 0 && x_ < width_ && y_ >= 0 && y_ < height_;
  bool const wasInside = inWindow_;
  inWindow_ = inside;
  if (wasInside && !inside) pass(ZpEventHandler::kExit);
  if (!wasInside && inside) pass(ZpEventHandler::kEnter);
}

void ZpPointerRelay::move(int32_t x, int32_t y) {
  x_ = x;
  y_ = y;
  // While a button is down the pointer stays with what it pressed, inside or not.
  if (!buttonDown_) checkEnterExit();
  if (buttonDown_ || inWindow_) pass(ZpEventHandler::kMove);
}

void ZpPointerRelay::buttons(int32_t x, int32_t y, int32_t const* entries, int32_t count) {
  bool anyDown = false;
  for (int32_t i = 0; entries != nullptr && i < count; ++i) anyDown = anyDown || entries[i] == 1;
  x_ = x;
  y_ = y;
  if (anyDown && !buttonDown_) {
    buttonDown_ = true;
    checkEnterExit();
    if (inWindow_) pass(ZpEventHandler::kButtonDown);
  } else if (!anyDown && buttonDown_) {
    buttonDown_ = false;
    checkEnterExit();
    pass(ZpEventHandler::kButtonUp);
  }
}
