#include "ZpTransactionClient.h"

#include <algorithm>
#include <mutex>

#include "ZpLog.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"
#include "ZptMutex.h"

class ZpTransactionClient::ClientTransaction : public ZpTransaction {
public:
  ClientTransaction(ZpTransactionManager* manager, ZpTransactionClient* client, void* arg)
      : manager_(manager), client_(client), arg_(arg) {}

  ZpTransactionManager* getManager() const { return manager_; }

  uint32_t execute() override {
    // Withdrawn by abortAll, which owns the client's reference and is waiting for us.
    if (!client_->leavePending(this)) return ZP_SUCCESS;
    unref();  // the client's reference; the queue's (or the inline call's) keeps this alive
    return client_->run(arg_) ? ZP_SUCCESS : ZP_FAILURE;
  }

private:
  ZpTransactionManager* manager_;
  ZpTransactionClient* client_;
  void* arg_;
};

namespace {

struct SubmitUnlock {
  ZptMutex* lock;
  bool unlocked;
};

}  // namespace

ZpTransactionClient::ZpTransactionClient() : lock_(ZptMutex::create()) {}

ZpTransactionClient::~ZpTransactionClient() {
  abortAll();
  delete lock_;
}

void ZpTransactionClient::unlockAfterSubmit(void* userData) {
  auto* unlock = static_cast<SubmitUnlock*>(userData);
  if (unlock->unlocked) return;
  unlock->unlocked = true;
  unlock->lock->unlock();
}

uint32_t ZpTransactionClient::schedule(ZpTransactionManager* manager, void* arg, uint32_t synchronous) {
  if (!manager) {
    ZpLog::postError(0xc0000000u, "Transaction client scheduled without a transaction manager");
    return ZP_FAILURE;
  }
  auto* transaction = new ClientTransaction(manager, this, arg);
  transaction->ref();  // the client's reference, held by the pending list

  lock_->lock();
  pending_.push_back(transaction);
  // The manager unlocks through the callback before a synchronous caller blocks, so the
  // worker can take the lock to leave the list; whatever path the submission takes, the
  // lock is released exactly once.
  SubmitUnlock unlock{lock_, false};
  uint32_t status = manager->submitTransaction(transaction, synchronous, ZpTransactionManager::kRender,
                                               &ZpTransactionClient::unlockAfterSubmit, &unlock);
  unlockAfterSubmit(&unlock);
  return status;
}

bool ZpTransactionClient::leavePending(ZpTransaction* transaction) {
  std::lock_guard<ZptMutex> guard(*lock_);
  auto found = std::find(pending_.begin(), pending_.end(), transaction);
  if (found == pending_.end()) return false;
  pending_.erase(found);
  return true;
}

int32_t ZpTransactionClient::getPendingCount() const {
  std::lock_guard<ZptMutex> guard(*lock_);
  return static_cast<int32_t>(pending_.size());
}

uint32_t ZpTransactionClient::abortAll() {
  // Take the list and let go of the lock before aborting: an abort waits for a transaction
  // the worker has already taken, and that transaction takes this lock first.
  std::vector<ZpTransaction*> taken;
  {
    std::lock_guard<ZptMutex> guard(*lock_);
    taken.swap(pending_);
  }
  if (taken.empty()) return ZP_FAILURE;
  bool ok = true;
  for (ZpTransaction* transaction : taken) {
    auto* clientTransaction = static_cast<ClientTransaction*>(transaction);
    uint32_t status = clientTransaction->getManager()->abortTransaction(transaction);
    // "Already ran" here means the worker had taken it but found it withdrawn: run was not called.
    if (zpFailed(status) && status != ZP_TM_ALREADY_RAN && zpStatusCode(status) != 7) ok = false;
    transaction->unref();
  }
  return ok ? ZP_SUCCESS : ZP_FAILURE;
}
