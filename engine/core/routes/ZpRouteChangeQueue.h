#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class VbString;
class ZpNode;
class ZpTransaction;
class ZpTransactionManager;

// Route changes asked for on any thread, applied later on the transaction thread as
// priority-9 transactions. The scene manager derives from it and implements
// applyRouteChange (field look-up, then addRoute or deleteRoute).
//
// Destruction aborts whatever is still pending. The base destructor runs after the
// derived part is gone, so a derived class whose transaction manager may still be
// running calls abortRouteChanges() in its own destructor first.
class ZpRouteChangeQueue {
public:
  ZpRouteChangeQueue() = default;
  virtual ~ZpRouteChangeQueue();
  ZpRouteChangeQueue(ZpRouteChangeQueue const&) = delete;
  ZpRouteChangeQueue& operator=(ZpRouteChangeQueue const&) = delete;

  // Queues the change without waiting: 0x21000009 when it was submitted, the manager's
  // failure word (and nothing queued) when it was refused. Both nodes are referenced
  // until the change has run or been aborted.
  uint32_t requestRouteChange(ZpTransactionManager* manager, int32_t add, ZpNode* fromNode,
                              VbString const& fromName, ZpNode* toNode, VbString const& toName);
  // Aborts and releases every pending change; none of them will call applyRouteChange.
  void abortRouteChanges();
  int32_t getPendingRouteChanges() const;

protected:
  // Runs on the transaction thread; its answer is the transaction's result.
  virtual uint32_t applyRouteChange(int32_t add, ZpNode* fromNode, VbString const& fromName, ZpNode* toNode,
                                    VbString const& toName) = 0;

private:
  class ChangeTransaction;
  // False when the change was withdrawn by abortRouteChanges.
  bool leavePending(ChangeTransaction* transaction);

  mutable std::mutex mutex_;
  std::vector<ChangeTransaction*> pending_;
};
