#pragma once

#include <cstdint>

// A window message the host control received and offers the view first.
class ZpHostMessage {
public:
  ZpHostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) : message(message), wParam(wParam), lParam(lParam) {}
  virtual ~ZpHostMessage() = default;
  virtual int32_t isHostMessage() const { return 1; }

  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};
