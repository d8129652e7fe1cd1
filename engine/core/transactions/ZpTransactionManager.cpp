#include "ZpTransactionManager.h"

#include <algorithm>

#include "VbPriorityQueue.h"
#include "ZpHeadContainer.h"
#include "ZpLog.h"
#include "ZpSceneClock.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZptGateLock.h"
#include "ZptPCLock.h"
#include "ZptSyncLock.h"
#include "ZptThreadManager.h"

namespace {

ZpTransaction* asTransaction(VbPriorityQueueElement* element) {
  return static_cast<ZpTransaction*>(element);
}

// Misuse reports carry the general error code: the callers' own codes are not known here.
constexpr uint32_t kMisuse = 0xc0000000u;

uint32_t statusOfState(uint32_t state) {
  switch (state) {
    case ZpTransaction::kQueued: return ZP_TM_QUEUED;
    case ZpTransaction::kDone: return ZP_TM_RAN;
    case ZpTransaction::kAborted: return ZP_TM_WAS_ABORTED;
    default: return ZP_TM_FAILED;
  }
}

// The manager whose worker runs on this thread: every call of the server made on the
// worker asks, and the look through the manager's threads takes its lock.
thread_local ZpTransactionManager const* tWorkerOf = nullptr;

// Marks the thread as the manager's worker for as long as it runs the manager's loop.
struct WorkerMark {
  explicit WorkerMark(ZpTransactionManager const* manager) : previous(tWorkerOf) { tWorkerOf = manager; }
  ~WorkerMark() { tWorkerOf = previous; }
  WorkerMark(WorkerMark const&) = delete;
  WorkerMark& operator=(WorkerMark const&) = delete;
  ZpTransactionManager const* previous;
};

}  // namespace

// Keeps waiting work of priorities 7 to 12 from being overtaken for ever by later arrivals.
class ZpTransactionManager::AgingTransaction : public ZpTransaction {
public:
  explicit AgingTransaction(ZpTransactionManager* manager) : manager_(manager) {}
  uint32_t execute() override { return manager_->age(); }

private:
  ZpTransactionManager* manager_;
};

// Queued last (255), so everything queued before it runs first; then the worker stops.
class ZpTransactionManager::HaltTransaction : public ZpTransaction {
public:
  explicit HaltTransaction(ZpTransactionManager* manager) : manager_(manager) {}
  uint32_t execute() override {
    manager_->clearRunning();
    return ZP_TM_DONE;
  }

private:
  ZpTransactionManager* manager_;
};

ZpTransactionManager::ZpTransactionManager(ZpSceneManager* sceneManager, ZpSceneClock* clock)
    : queue_(new VbPriorityQueue(16)),
      lock_(ZptPCLock::create()),
      sceneManager_(sceneManager),
      clock_(clock),
      endSignal_(ZptSyncLock::create()) {}

ZpTransactionManager::~ZpTransactionManager() {
  if (isCurrentThreadActive())
    ZpLog::postError(kMisuse, "Transaction manager destroyed on its own transaction thread");
  shutdown();
  delete lock_;
  delete queue_;
  delete endSignal_;
}

ZptThread* ZpTransactionManager::getThread() const {
  std::lock_guard<std::mutex> guard(threadsMutex_);
  return thread_;
}

bool ZpTransactionManager::isInterfaceThread() const {
  ZptThreadId const id = interfaceThread_.load(std::memory_order_acquire);
  return id != 0 && id == ZptThread::currentId();
}

bool ZpTransactionManager::isCurrentThreadActive() const {
  if (tWorkerOf == this) return true;
  ZptThreadManager* threads = ZptThreadManager::getThreadManager();
  std::lock_guard<std::mutex> guard(threadsMutex_);
  return std::any_of(threads_.begin(), threads_.end(),
                     [threads](ZptThread* t) { return threads->isCurrentThread(t); });
}

uint32_t ZpTransactionManager::start(ZpHeadContainer* container) {
  if (!container) {
    ZpLog::postError(kMisuse, "Transaction manager started without a host container");
    return ZP_TM_FAILED;
  }
  if (getThread()) return ZP_TM_ALREADY_STARTED;
  closing_.store(false, std::memory_order_release);
  interfaceThread_.store(ZptThread::currentId(), std::memory_order_release);
  running_.store(true, std::memory_order_release);
  ZpLog::postTrace("Transaction Manager Starting...");

  ZptThreadManager* threads = ZptThreadManager::getThreadManager();
  ZptThread* thread = container->createThread(&ZpTransactionManager::threadProc, this, 3, 1, 3);
  if (thread) {
    {
      std::lock_guard<std::mutex> guard(threadsMutex_);
      thread_ = thread;
      if (std::find(threads_.begin(), threads_.end(), thread) == threads_.end()) threads_.push_back(thread);
    }
    if (zpSucceeded(threads->start(thread))) return ZP_TM_DONE;
    std::lock_guard<std::mutex> guard(threadsMutex_);
    threads_.erase(std::remove(threads_.begin(), threads_.end(), thread), threads_.end());
    thread_ = nullptr;
  }
  // No worker will ever run the queue: stop accepting work and release anyone who
  // slipped in meanwhile, so no synchronous submitter waits for ever.
  ZpLog::postTrace("Transaction Manager could not create its thread");
  threads->deleteThread(thread);
  clearRunning();
  abortQueued();
  return ZP_TM_FAILED;
}

uint32_t ZpTransactionManager::halt() {
  ZptThread* thread = getThread();
  if (!thread) return ZP_TM_NOT_RUNNING;
  if (isCurrentThreadActive()) {
    ZpLog::postError(kMisuse, "Transaction manager halted from its own thread; refused");
    return ZP_FAILURE;
  }
  // The halt transaction runs only once a flush has given the queue back.
  beginShutdown();
  ZpLog::postTrace("Transaction Manager Halting...");
  auto* haltTransaction = new HaltTransaction(this);
  haltTransaction->ref();
  submitTransaction(haltTransaction, 0, kHalt);
  haltTransaction->unref();

  ZptThreadManager* threads = ZptThreadManager::getThreadManager();
  threads->wait(thread, ZPT_WAIT_FOREVER);
  endSignal_->wait(ZPT_WAIT_FOREVER);
  {
    std::lock_guard<std::mutex> guard(threadsMutex_);
    threads_.erase(std::remove(threads_.begin(), threads_.end(), thread), threads_.end());
    thread_ = nullptr;
  }
  threads->deleteThread(thread);
  ZpLog::postTrace("Transaction Manager Halted");
  return ZP_TM_DONE;
}

void ZpTransactionManager::beginShutdown() {
  // Under the queue lock, so that a flush either sees it before it starts or is ended here.
  lock_->lockProducer();
  closing_.store(true, std::memory_order_release);
  bool const ended = isFlushing() && hold_.exchange(false, std::memory_order_acq_rel);
  // A production of 0 units wakes a flush loop waiting for work.
  lock_->unlockProducer(0);
  if (ended) ZpLog::postTrace("Transaction flush ended: the scene is shutting down");
}

void ZpTransactionManager::shutdown() {
  if (halt() == ZP_FAILURE) return;
  abortQueued();
}

void ZpTransactionManager::clearRunning() {
  // Under the queue lock, so that no submitter queues work after the worker has drained.
  lock_->lockProducer();
  running_.store(false, std::memory_order_release);
  lock_->unlockProducer(0);
}

int32_t ZpTransactionManager::abortQueued() {
  std::vector<ZpTransaction*> dropped;
  lock_->lockConsumer(0);
  while (VbPriorityQueueElement* element = queue_->deQueue(255)) {
    ZpTransaction* transaction = asTransaction(element);
    transaction->setState(ZpTransaction::kAborted);
    transaction->release();
    dropped.push_back(transaction);
  }
  aging_.store(nullptr, std::memory_order_release);
  lock_->unlockConsumer(static_cast<uint32_t>(dropped.size()));
  for (ZpTransaction* transaction : dropped) transaction->unrefAndSignal();
  return static_cast<int32_t>(dropped.size());
}

VbTime ZpTransactionManager::stampFor(Priority priority) {
  if (!clock_) return VbTime();
  return priority == kRender ? clock_->readSceneClock() : clock_->readEventTime();
}

uint32_t ZpTransactionManager::submitTransaction(ZpTransaction* transaction, uint32_t synchronous,
                                                 Priority priority, Callback callback, void* userData) {
  auto refuse = [&](uint32_t status) {
    if (synchronous && callback) callback(userData);
    return status;
  };
  if (!transaction) {
    ZpLog::postError(kMisuse, "Null transaction submitted");
    return refuse(ZP_TM_FAILED);
  }
  if (!isRunning()) {
    ZpLog::postTrace("Submitting transaction on non-running TM");
    return refuse(ZP_TM_NOT_RUNNING);
  }
  if (isFlushing() && transaction->isAbortable()) return ZP_TM_FLUSH_REFUSED;

  transaction->ref();  // for this call
  if (priority >= kAgingLow && priority <= kAgingHigh) startAging();
  if (synchronous && isCurrentThreadActive()) return runInline(transaction, callback, userData);

  lock_->lockProducer();
  // Checked again under the lock: the worker may have stopped and drained the queue.
  if (!isRunning() || transaction->isQueued() || transaction->getState() == ZpTransaction::kQueued) {
    bool stopped = !isRunning();
    lock_->unlockProducer(0);
    if (stopped)
      ZpLog::postTrace("Submitting transaction on non-running TM");
    else
      ZpLog::postError(kMisuse, "Transaction submitted again while still queued or running");
    transaction->unrefNoDelete();  // a refused transaction stays the caller's
    return refuse(stopped ? ZP_TM_NOT_RUNNING : ZP_TM_FAILED);
  }
  // A flush runs priority 1 only: anything else from the user-interface thread would
  // have that thread wait for the flush, and the flush for that thread.
  transaction->interfaceWaiter_ = synchronous && priority > kScheduledFetch && isInterfaceThread();
  if (transaction->gate_)
    transaction->gate_->close();
  else
    transaction->gate_ = ZptGateLock::create();
  transaction->setState(ZpTransaction::kQueued);
  transaction->ref();  // for the queue
  transaction->stamp_ = stampFor(priority);
  queue_->enQueue(transaction, priority);
  ZptGateLock* gate = transaction->gate_;
  lock_->unlockProducer(1);

  if (synchronous) {
    if (callback) callback(userData);
    gate->wait(ZPT_WAIT_FOREVER);
  }
  uint32_t status = statusOfState(transaction->getState());
  transaction->unref();
  return status;
}

uint32_t ZpTransactionManager::runInline(ZpTransaction* transaction, Callback callback, void* userData) {
  if (callback) callback(userData);
  uint32_t result;
  try {
    result = transaction->execute();
  } catch (...) {
    ZpLog::postTrace("Transaction Manager Caught Exception!");
    result = ZP_TM_FAILED;
  }
  // A failed inline run is reported as such, like a queued one.
  bool failed = zpFailed(result);
  transaction->setState(failed ? ZpTransaction::kFailed : ZpTransaction::kDone);
  transaction->unrefAndSignal();
  return failed ? ZP_TM_FAILED : ZP_TM_RAN;
}

uint32_t ZpTransactionManager::abortTransaction(ZpTransaction* transaction) {
  if (!transaction) {
    ZpLog::postError(kMisuse, "Abort of a null transaction");
    return ZP_TM_NOT_ABORTABLE;
  }
  if (!isRunning()) {
    ZpLog::postTrace("Aborting transaction on non-running TM");
    return ZP_TM_NOT_RUNNING;
  }
  lock_->lockConsumer(0);
  bool removed = queue_->remove(transaction);
  bool executing = !removed && current_.load(std::memory_order_acquire) == transaction;
  if (removed) transaction->setState(ZpTransaction::kAborted);
  lock_->unlockConsumer(removed ? 1 : 0);

  if (removed) {
    transaction->release();
    transaction->unrefAndSignal();  // the queue's reference
    return ZP_TM_ABORTED;
  }
  if (executing) {
    if (isCurrentThreadActive())
      ZpLog::postError(kMisuse, "A running transaction cannot abort itself");
    else
      transaction->gate_->wait(ZPT_WAIT_FOREVER);
  }
  switch (transaction->getState()) {
    case ZpTransaction::kDone: return ZP_TM_ALREADY_RAN;
    case ZpTransaction::kFailed: return ZP_TM_FAILED;
    default: return ZP_TM_NOT_ABORTABLE;
  }
}

void ZpTransactionManager::startAging() {
  if (aging_.load(std::memory_order_acquire)) return;
  auto* aging = new AgingTransaction(this);
  ZpTransaction* none = nullptr;
  if (!aging_.compare_exchange_strong(none, aging)) {
    delete aging;  // another submitter queued one first
    return;
  }
  aging->ref();
  if (zpFailed(submitTransaction(aging, 0, kAging))) {
    ZpTransaction* expected = aging;
    aging_.compare_exchange_strong(expected, nullptr);
  }
  aging->unref();
}

uint32_t ZpTransactionManager::age() {
  lock_->lockConsumer(0);
  int32_t moved = queue_->reprioritize(kAgingLow, kAgingHigh, 5);
  lock_->unlockConsumer(0);
  aging_.store(nullptr, std::memory_order_release);
  if (moved != 0) startAging();
  return ZP_TM_DONE;
}

uint32_t ZpTransactionManager::threadProc(void* argument) {
  auto* manager = static_cast<ZpTransactionManager*>(argument);
  WorkerMark const mark(manager);
  ZpLog::postTrace("Transaction Manager Started in thread 0x%llx!",
                   static_cast<unsigned long long>(ZptThreadManager::getThreadManager()->getCurrentThreadId()));
  uint32_t result;
  try {
    result = manager->workerLoop();
  } catch (...) {
    ZpLog::postTrace("Transaction Manager Caught Exception!");
    result = ZP_TM_FAILED;
  }
  // Nothing runs after this point: whatever is still queued is aborted now rather than
  // leaving its synchronous submitter to wait for a shutdown.
  manager->clearRunning();
  manager->abortQueued();
  ZpLog::postTrace("Transaction Manager Halted!");
  manager->endSignal_->signal();
  return zpFailed(result) ? 0xffffffffu : 0u;
}

uint32_t ZpTransactionManager::workerLoop() {
  const Priority cap = hold_.load(std::memory_order_acquire) ? 1 : 255;
  auto flushEnded = [this] { return isFlushing() && !hold_.load(std::memory_order_acquire); };
  while (isRunning()) {
    if (flushEnded()) break;
    lock_->lockConsumer(1);
    if (flushEnded()) {
      lock_->unlockConsumer(0);
      break;
    }
    VbPriorityQueueElement* element = queue_->deQueue(cap);
    if (!element) {
      // A flush with nothing to run waits for a download, which the user-interface thread
      // delivers: that thread must not wait here meanwhile.
      std::vector<ZpTransaction*> dropped;
      if (cap == kScheduledFetch) dropped = takeInterfaceWaiters();
      if (!dropped.empty()) {
        lock_->unlockConsumer(static_cast<uint32_t>(dropped.size()));
        for (ZpTransaction* transaction : dropped) transaction->unrefAndSignal();
        continue;
      }
      // Only work above the flush cap is queued: sleep until something new arrives.
      lock_->unlockConsumerWithoutSignal();
      continue;
    }
    ZpTransaction* transaction = asTransaction(element);
    current_.store(transaction, std::memory_order_release);
    lock_->unlockConsumer(1);
    if (!runQueued(transaction)) return ZP_TM_FAILED;
  }
  return ZP_TM_DONE;
}

std::vector<ZpTransaction*> ZpTransactionManager::takeInterfaceWaiters() {
  std::vector<ZpTransaction*> dropped;
  for (int32_t i = 0; i < queue_->getSize(255);) {
    ZpTransaction* transaction = asTransaction(queue_->getIth(i));
    if (!transaction->interfaceWaiter_) {
      ++i;
      continue;
    }
    ZpLog::postTrace("Transaction %p aborted: the user-interface thread waits for it during a flush",
                     static_cast<void*>(transaction));
    transaction->setState(ZpTransaction::kAborted);
    queue_->remove(transaction);
    transaction->release();
    dropped.push_back(transaction);
  }
  return dropped;
}

bool ZpTransactionManager::runQueued(ZpTransaction* transaction) {
  if (clock_) clock_->advanceEventTime(transaction->stamp_);
  uint32_t result;
  bool threw = false;
  try {
    result = transaction->execute();
  } catch (...) {
    ZpLog::postTrace("Transaction Manager Caught Exception!");
    result = ZP_TM_FAILED;
    threw = true;
  }
  transaction->setState(zpFailed(result) ? ZpTransaction::kFailed : ZpTransaction::kDone);
  // Cleared before the last reference goes, so an abort never matches a freed address, and
  // before the submitter is let go, so that it finds the manager idle when nothing else is.
  current_.store(nullptr, std::memory_order_release);
  transaction->release();
  transaction->unrefAndSignal();  // the queue's reference
  if (threw) {
    // The worker stops; later submissions are refused and queued work is released.
    clearRunning();
    abortQueued();
    return false;
  }
  if (getThread()) ZptThreadManager::getThreadManager()->onTransactionDone();
  return true;
}

uint32_t ZpTransactionManager::flush() {
  if (!isCurrentThreadActive()) {
    ZpLog::postError(kMisuse, "Transaction flush outside the transaction thread refused");
    return ZP_FAILURE;
  }
  if (isFlushing()) {
    ZpLog::postError(kMisuse, "Transaction flush while already flushing refused");
    return ZP_FAILURE;
  }
  std::vector<ZpTransaction*> dropped;
  lock_->lockConsumer(0);
  // Checked and set under the queue lock, so that beginShutdown sees the flush it ends.
  if (closing_.load(std::memory_order_acquire)) {
    lock_->unlockConsumer(0);
    ZpLog::postTrace("Transaction flush refused: the scene is shutting down");
    return ZP_FAILURE;
  }
  flushing_.store(true, std::memory_order_release);
  hold_.store(true, std::memory_order_release);
  int32_t count = queue_->getSize(255);
  for (int32_t i = 0; i < count;) {
    ZpTransaction* transaction = asTransaction(queue_->getIth(i));
    bool abortable = transaction->isAbortable();
    ZpLog::postTrace("Transaction #%d/%d - %p abort = %s", i + 1, count, static_cast<void*>(transaction),
                     abortable ? "True" : "False");
    if (!abortable) {
      ++i;
      continue;
    }
    ZpLog::postTrace("Transaction #%d/%d - %p being aborted", i + 1, count, static_cast<void*>(transaction));
    transaction->setState(ZpTransaction::kAborted);
    queue_->remove(transaction);
    transaction->release();
    dropped.push_back(transaction);
    --count;
  }
  lock_->unlockConsumer(static_cast<uint32_t>(dropped.size()));
  for (ZpTransaction* transaction : dropped) transaction->unrefAndSignal();

  ZpTransaction* outer = current_.load(std::memory_order_acquire);
  workerLoop();
  current_.store(outer, std::memory_order_release);

  // A fresh production lets the outer loop take the work the flush left queued.
  lock_->lockProducer();
  bool const cut = closing_.load(std::memory_order_acquire);
  lock_->unlockProducer(0);
  flushing_.store(false, std::memory_order_release);
  return cut ? ZP_FAILURE : ZP_SUCCESS;
}

uint32_t ZpTransactionManager::runWaiting(Priority max) {
  if (!isCurrentThreadActive()) {
    ZpLog::postError(kMisuse, "Running waiting transactions outside the transaction thread refused");
    return ZP_FAILURE;
  }
  // A flush runs only what it holds for.
  if (isFlushing()) return ZP_SUCCESS;
  ZpTransaction* const outer = current_.load(std::memory_order_acquire);
  for (;;) {
    lock_->lockConsumer(0);
    VbPriorityQueueElement* element = queue_->deQueue(max);
    if (!element) {
      lock_->unlockConsumer(0);
      break;
    }
    ZpTransaction* transaction = asTransaction(element);
    current_.store(transaction, std::memory_order_release);
    lock_->unlockConsumer(1);
    if (!runQueued(transaction)) break;
  }
  current_.store(outer, std::memory_order_release);
  return isRunning() ? ZP_SUCCESS : ZP_FAILURE;
}

uint32_t ZpTransactionManager::endFlush() {
  if (!isFlushing() || !hold_.load(std::memory_order_acquire)) return ZP_FAILURE;
  hold_.store(false, std::memory_order_release);
  // Wakes the flush loop should it be waiting for work (endFlush from another thread).
  lock_->lockProducer();
  lock_->unlockProducer(0);
  return ZP_SUCCESS;
}

int32_t ZpTransactionManager::getQueueSize(Priority max) const {
  lock_->lockConsumer(0);
  int32_t size = queue_->getSize(max);
  lock_->unlockConsumer(0);
  return size;
}

bool ZpTransactionManager::isIdle() const {
  // The lock's units count the queue; the worker marks what it took current before giving
  // the unit back. Taking the lock instead would wake a worker waiting for work.
  return lock_->getUnits() == 0 && current_.load(std::memory_order_acquire) == nullptr;
}
