#pragma once

#include <atomic>
#include <cstdint>

#include "ZpTransaction.h"

class ZpWin32View;

// The render window's new size, applied on the transaction thread: the renderer's viewport
// and the extent the input manager reports.
class ZpResizeTransaction : public ZpTransaction {
public:
  ZpResizeTransaction(ZpWin32View* view, int32_t width, int32_t height) : mView(view), mWidth(width), mHeight(height) {}
  uint32_t execute() override;
  // The input manager's answer to the extent.
  uint32_t result() const { return mResult.load(); }

private:
  ZpWin32View* mView;
  int32_t mWidth;
  int32_t mHeight;
  std::atomic<uint32_t> mResult{0};
};
