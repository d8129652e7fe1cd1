#pragma once

#include <atomic>
#include <cstdint>

#include "ZpStatus.h"
#include "ZpTransaction.h"

class ZpTransactionManager;

// The one pending transaction of a deferred-work holder (ZpDeferredCall,
// ZpPostCascadeCallback, ZpScheduledFetch). Requests made while one is pending collapse
// into it; destroying the slot aborts it, so a transaction never calls into a dead holder.
//
// Holders are destroyed on the transaction thread (nodes are), or by an owner that knows
// no run is starting: the abort in a base destructor comes after the derived part is gone.
//
// The slot keeps one reference to its pending transaction. Whoever clears the slot (the
// transaction when it starts to run, or the abort) owns that reference.
class ZpPendingSlot {
public:
  class Transaction : public ZpTransaction {
  public:
    Transaction(ZpTransactionManager* manager, ZpPendingSlot* slot) : manager_(manager), slot_(slot) {}
    ZpTransactionManager* getManager() const { return manager_; }
    uint32_t execute() final;

  protected:
    // The holder's work; runs after the slot was cleared, so it may schedule again or
    // destroy the holder.
    virtual uint32_t runHolder() = 0;

  private:
    ZpTransactionManager* manager_;
    ZpPendingSlot* slot_;
  };

  ZpPendingSlot() = default;
  ~ZpPendingSlot() { abort(); }
  ZpPendingSlot(ZpPendingSlot const&) = delete;
  ZpPendingSlot& operator=(ZpPendingSlot const&) = delete;

  // 0x21000002 when one is pending, else submits a new transaction from make() without
  // waiting and answers 0x21000009 whatever the submission said; 0xe0000000 without manager.
  template <class Make>
  uint32_t schedule(ZpTransactionManager* manager, uint8_t priority, Make make);

  // Aborts the pending transaction, waiting for it if the worker has just taken it.
  void abort();
  bool isPending() const { return pending_.load(std::memory_order_acquire) != nullptr; }

private:
  uint32_t submit(ZpTransactionManager* manager, uint8_t priority, Transaction* transaction);

  std::atomic<Transaction*> pending_{nullptr};
};

template <class Make>
uint32_t ZpPendingSlot::schedule(ZpTransactionManager* manager, uint8_t priority, Make make) {
  if (isPending()) return ZP_TM_QUEUED;
  if (!manager) return submit(nullptr, priority, nullptr);
  return submit(manager, priority, make());
}
