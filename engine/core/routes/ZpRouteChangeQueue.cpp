#include "ZpRouteChangeQueue.h"

#include <algorithm>

#include "VbString.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"

class ZpRouteChangeQueue::ChangeTransaction : public ZpTransaction {
public:
  ChangeTransaction(ZpRouteChangeQueue* queue, ZpTransactionManager* manager, int32_t add, ZpNode* fromNode,
                    VbString const& fromName, ZpNode* toNode, VbString const& toName)
      : queue_(queue), manager_(manager), add_(add), fromNode_(fromNode), fromName_(fromName), toNode_(toNode),
        toName_(toName) {
    // The requester may let go of the nodes before the change runs.
    if (fromNode_) fromNode_->ref();
    if (toNode_) toNode_->ref();
  }
  ~ChangeTransaction() override {
    if (fromNode_) fromNode_->unref();
    if (toNode_) toNode_->unref();
  }

  ZpTransactionManager* getManager() const { return manager_; }

  uint32_t execute() override {
    // Withdrawn by abortRouteChanges, which owns the queue's reference and waits for us.
    if (!queue_->leavePending(this)) return ZP_SUCCESS;
    unref();  // the queue's reference; the manager's keeps this alive
    return queue_->applyRouteChange(add_, fromNode_, fromName_, toNode_, toName_);
  }

private:
  ZpRouteChangeQueue* queue_;
  ZpTransactionManager* manager_;
  int32_t add_;
  ZpNode* fromNode_;
  VbString fromName_;
  ZpNode* toNode_;
  VbString toName_;
};

ZpRouteChangeQueue::~ZpRouteChangeQueue() { abortRouteChanges(); }

uint32_t ZpRouteChangeQueue::requestRouteChange(ZpTransactionManager* manager, int32_t add, ZpNode* fromNode,
                                                VbString const& fromName, ZpNode* toNode,
                                                VbString const& toName) {
  if (!manager) {
    ZpLog::postError(0xc0000000u, "Route change requested without a transaction manager");
    return ZP_FAILURE;
  }
  auto* transaction = new ChangeTransaction(this, manager, add, fromNode, fromName, toNode, toName);
  transaction->ref();  // the queue's reference, held by the pending list
  transaction->ref();  // this call's: the change may run and finish before submit returns
  {
    std::lock_guard<std::mutex> guard(mutex_);
    pending_.push_back(transaction);
  }
  // Not under the lock: the worker takes it to leave the list.
  uint32_t const status = manager->submitTransaction(transaction, 0, ZpTransactionManager::kRouteChange);
  // The status may be the change's own result when it ran at once; only a change that
  // was never queued was refused.
  bool const refused = transaction->getState() == ZpTransaction::kNew;
  if (refused && leavePending(transaction)) transaction->unref();
  transaction->unref();
  if (!refused) return ZP_TM_SCHEDULED;
  // Reported rather than claimed as coming (manager not running, a flush).
  return zpFailed(status) ? status : ZP_FAILURE;
}

bool ZpRouteChangeQueue::leavePending(ChangeTransaction* transaction) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto found = std::find(pending_.begin(), pending_.end(), transaction);
  if (found == pending_.end()) return false;
  pending_.erase(found);
  return true;
}

int32_t ZpRouteChangeQueue::getPendingRouteChanges() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int32_t>(pending_.size());
}

void ZpRouteChangeQueue::abortRouteChanges() {
  // The lock is let go before aborting: an abort waits for a change the worker has
  // already taken, and that change takes the lock to leave the list.
  std::vector<ChangeTransaction*> taken;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    taken.swap(pending_);
  }
  for (ChangeTransaction* transaction : taken) {
    // Only a change still queued (or just taken by the worker) needs its manager; one the
    // manager dropped at shutdown is already aborted, and the manager may be gone.
    if (transaction->getState() == ZpTransaction::kQueued) transaction->getManager()->abortTransaction(transaction);
    transaction->unref();
  }
}
