/*
 * Queues a single transaction at kScheduledFetch, the cap a flushing worker loop dequeues up to,
 * which then calls the holder's run.
 */
#include "ZpScheduledFetch.h"

#include "ZpTransactionManager.h"

class ZpScheduledFetch::FetchTransaction : public ZpPendingSlot::Transaction {
public:
  FetchTransaction(ZpTransactionManager* manager, ZpScheduledFetch* holder)
      : Transaction(manager, &holder->pending_), holder_(holder) {}

protected:
  // The slot was cleared before this call, so run may schedule the next fetch itself.
  uint32_t runHolder() override { return holder_->run(); }

private:
  ZpScheduledFetch* holder_;
};

ZpScheduledFetch::~ZpScheduledFetch() { pending_.abort(); }

uint32_t ZpScheduledFetch::schedule(ZpTransactionManager* manager) {
  return pending_.schedule(manager, ZpTransactionManager::kScheduledFetch,
                           [&] { return new FetchTransaction(manager, this); });
}
