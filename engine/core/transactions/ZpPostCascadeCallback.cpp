/*
 * Queues a single transaction that carries its scheduling priority to the holder's run, using
 * kPostCascade when the caller names none.
 */
#include "ZpPostCascadeCallback.h"

#include "ZpTransactionManager.h"

class ZpPostCascadeCallback::CallbackTransaction : public ZpPendingSlot::Transaction {
public:
  CallbackTransaction(ZpTransactionManager* manager, ZpPostCascadeCallback* holder, unsigned char priority)
      : Transaction(manager, &holder->pending_), holder_(holder), priority_(priority) {}

protected:
  uint32_t runHolder() override { return holder_->run(priority_); }

private:
  ZpPostCascadeCallback* holder_;
  unsigned char priority_;
};

ZpPostCascadeCallback::~ZpPostCascadeCallback() { pending_.abort(); }

uint32_t ZpPostCascadeCallback::schedule(ZpTransactionManager* manager) {
  return schedule(manager, ZpTransactionManager::kPostCascade);
}

uint32_t ZpPostCascadeCallback::schedule(ZpTransactionManager* manager, unsigned char priority) {
  // If a request at 10 is pending, one at 7 returns ZP_TM_QUEUED without building a transaction,
  // and run later receives 10, so the more urgent request is not moved forward.
  return pending_.schedule(manager, priority,
                           [&] { return new CallbackTransaction(manager, this, priority); });
}
