#pragma once

#include <cstdint>

#include "ZpPendingSlot.h"

class ZpTransactionManager;

// Calls run(priority) on the transaction thread once the current event cascade is over.
// The priority encodes the caller's reason (3 by default; 7, 8, 10, 11, 12); requests made
// while one is pending collapse into it, with the first priority.
class ZpPostCascadeCallback {
public:
  ZpPostCascadeCallback() = default;
  virtual ~ZpPostCascadeCallback();
  ZpPostCascadeCallback(ZpPostCascadeCallback const&) = delete;
  ZpPostCascadeCallback& operator=(ZpPostCascadeCallback const&) = delete;

  uint32_t schedule(ZpTransactionManager* manager);
  // 0x21000009 scheduled; 0x21000002 one already pending; 0xe0000000 without a manager.
  uint32_t schedule(ZpTransactionManager* manager, unsigned char priority);
  bool isScheduled() const { return pending_.isPending(); }

protected:
  // Receives the priority it was scheduled at (not the queue's aged one), so the reason
  // it encodes survives aging. The result is the transaction's.
  virtual uint32_t run(unsigned char priority) = 0;

private:
  class CallbackTransaction;
  ZpPendingSlot pending_;
};
