#include "ZpPendingSlot.h"

#include "ZpLog.h"
#include "ZpStatus.h"
#include "ZpTransactionManager.h"

uint32_t ZpPendingSlot::submit(ZpTransactionManager* manager, uint8_t priority, Transaction* transaction) {
  if (!manager || !transaction) {
    ZpLog::postError(0xc0000000u, "Deferred work scheduled without a transaction manager");
    delete transaction;
    return ZP_FAILURE;
  }
  transaction->ref();  // the slot's reference
  Transaction* none = nullptr;
  if (!pending_.compare_exchange_strong(none, transaction, std::memory_order_acq_rel)) {
    transaction->unref();
    return ZP_TM_QUEUED;
  }
  // A refused submission leaves the transaction pending; the abort at destruction frees it.
  manager->submitTransaction(transaction, 0, priority);
  return ZP_TM_SCHEDULED;
}

void ZpPendingSlot::abort() {
  Transaction* transaction = pending_.exchange(nullptr, std::memory_order_acq_rel);
  if (!transaction) return;
  transaction->getManager()->abortTransaction(transaction);
  transaction->unref();
}

uint32_t ZpPendingSlot::Transaction::execute() {
  Transaction* expected = this;
  if (!slot_->pending_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) {
    // The holder is being destroyed and has withdrawn this run; its abort waits for us.
    return ZP_SUCCESS;
  }
  unref();  // the slot's reference; the queue's keeps this alive
  return runHolder();
}
