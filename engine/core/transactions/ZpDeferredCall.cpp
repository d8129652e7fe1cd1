/*
 * Turns a request into one queued transaction that hands data back to the holder's run.
 */
#include "ZpDeferredCall.h"

#include "ZpTransactionManager.h"

class ZpDeferredCall::CallTransaction : public ZpPendingSlot::Transaction {
public:
  CallTransaction(ZpTransactionManager* manager, ZpDeferredCall* holder, void* data)
      : Transaction(manager, &holder->pending_), holder_(holder), data_(data) {}

protected:
  uint32_t runHolder() override { return holder_->run(data_); }

private:
  ZpDeferredCall* holder_;
  void* data_;
};

// Once run has begun the slot is empty, so this returns without waiting and run may destroy its
// own holder.
ZpDeferredCall::~ZpDeferredCall() { pending_.abort(); }

uint32_t ZpDeferredCall::schedule(ZpTransactionManager* manager, void* data) {
  return pending_.schedule(manager, ZpTransactionManager::kRender,
                           [&] { return new CallTransaction(manager, this, data); });
}
