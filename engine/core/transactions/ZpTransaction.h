#pragma once

#include <atomic>
#include <cstdint>

#include "VbPriorityQueueElement.h"
#include "VbTime.h"
#include "ZpRefCount.h"

class ZptGateLock;
class ZpTransactionManager;

// One unit of work for a scene's transaction thread. Reference counted: a new transaction
// starts at 0; one submitted asynchronously without a reference of the caller's own is
// deleted by the manager once it has run or been dropped.
class ZpTransaction : public ZpRefCount, public VbPriorityQueueElement {
public:
  enum State : uint32_t {
    kNew = 1,
    kQueued = 2,
    kDone = 3,
    kAborted = 4,
    kFailed = 5,
  };

  ZpTransaction() = default;
  ~ZpTransaction() override;
  ZpTransaction(ZpTransaction const&) = delete;
  ZpTransaction& operator=(ZpTransaction const&) = delete;

  // The work, run on the transaction thread; a failure word (bit 31) marks it failed.
  virtual uint32_t execute() = 0;
  // True when a flush may drop it unrun (input events); false for everything else.
  virtual bool isAbortable() const;

  // Called once the transaction has ended (run, failed, or dropped unrun) and the manager
  // has let go of it, on the thread that ended it: for a submitter that cannot block on the
  // gate because it goes on delivering its messages, and that may then drop the last
  // reference itself. Set before submitting; it must be quick.
  using EndSignal = void (*)(void* context);
  void setEndSignal(EndSignal signal, void* context) {
    endSignal_ = signal;
    endContext_ = context;
  }

  uint32_t getState() const { return state_.load(std::memory_order_acquire); }
  // Set when queued; meaningless for a transaction run inline.
  VbTime getTimeStamp() const { return stamp_; }

private:
  friend class ZpTransactionManager;

  void setState(uint32_t state) { state_.store(state, std::memory_order_release); }
  // Opens the gate, if any, so that a synchronous submitter or an abort wakes.
  void release();
  // Lets go of the manager's reference, then gives the end signal.
  void unrefAndSignal();

  std::atomic<uint32_t> state_{kNew};
  // Queued by a synchronous submitter on the user-interface thread: a flush with nothing
  // to run drops it, since that thread cannot deliver what the flush waits for while it
  // waits here. Written and read under the queue lock.
  bool interfaceWaiter_ = false;
  // Created closed when queued; waited on by a synchronous submitter and by an abort of
  // the running transaction.
  ZptGateLock* gate_ = nullptr;
  EndSignal endSignal_ = nullptr;
  void* endContext_ = nullptr;
  VbTime stamp_;
};
