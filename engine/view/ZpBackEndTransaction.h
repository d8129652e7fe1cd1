#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "ZpTransaction.h"

// Window-system news for the renderer's back-end (colours, palettes), carried to the
// transaction thread that draws with it; the call's answer is kept for a waiting sender.
class ZpBackEndTransaction : public ZpTransaction {
public:
  explicit ZpBackEndTransaction(std::function<int()> call) : mCall(std::move(call)) {}
  uint32_t execute() override;
  int result() const { return mResult.load(); }

private:
  std::function<int()> mCall;
  std::atomic<int> mResult{0};
};
