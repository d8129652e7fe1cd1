#pragma once

#include <cstdint>

#include "ZpPendingSlot.h"

class ZpTransactionManager;

// Calls run(data) later on the transaction thread at priority 14. Requests made while one
// is pending collapse into it (the first data stands); destruction aborts it.
class ZpDeferredCall {
public:
  ZpDeferredCall() = default;
  virtual ~ZpDeferredCall();
  ZpDeferredCall(ZpDeferredCall const&) = delete;
  ZpDeferredCall& operator=(ZpDeferredCall const&) = delete;

  // 0x21000009 scheduled; 0x21000002 one already pending; 0xe0000000 without a manager.
  uint32_t schedule(ZpTransactionManager* manager, void* data);
  bool isScheduled() const { return pending_.isPending(); }

protected:
  // The transaction's result: a failure word marks it failed.
  virtual uint32_t run(void* data) = 0;
  // Aborts a pending call now. For a derived class that deletes its transaction manager
  // before this base's destructor would abort through it.
  void abortScheduled() { pending_.abort(); }

private:
  class CallTransaction;
  ZpPendingSlot pending_;
};
