#pragma once

#include <cstdint>

#include "ZpPendingSlot.h"

class ZpTransactionManager;

// Calls run() on the transaction thread at priority 1, the only work a flush lets through:
// fetch completions that a waiting parse depends on. Requests made while one is pending
// collapse into it; destruction aborts it.
class ZpScheduledFetch {
public:
  ZpScheduledFetch() = default;
  virtual ~ZpScheduledFetch();
  ZpScheduledFetch(ZpScheduledFetch const&) = delete;
  ZpScheduledFetch& operator=(ZpScheduledFetch const&) = delete;

  // 0x21000009 scheduled; 0x21000002 one already pending; 0xe0000000 without a manager.
  uint32_t schedule(ZpTransactionManager* manager);
  bool isScheduled() const { return pending_.isPending(); }

protected:
  virtual uint32_t run() = 0;

private:
  class FetchTransaction;
  ZpPendingSlot pending_;
};
