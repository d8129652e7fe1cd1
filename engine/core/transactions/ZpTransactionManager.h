#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "VbTime.h"
#include "ZptThread.h"

class VbPriorityQueue;
class ZpHeadContainer;
class ZpSceneClock;
class ZpSceneManager;
class ZpTransaction;
class ZptPCLock;
class ZptSyncLock;
class ZptThread;

// The queue of one scene's work and the worker thread that runs it. Lowest priority number
// first, equal numbers in arrival order. Submitters on other threads either go on at once
// or block on the transaction's own gate until it has run or been aborted.
class ZpTransactionManager {
public:
  using Priority = uint8_t;
  static constexpr Priority kScheduledFetch = 1;
  static constexpr Priority kPostCascade = 3;
  static constexpr Priority kAging = 6;
  static constexpr Priority kAgingLow = 7;
  static constexpr Priority kRouteChange = 9;
  static constexpr Priority kAgingHigh = 12;
  static constexpr Priority kDraw = 13;
  static constexpr Priority kRender = 14;  // also deferred calls, timers, authoring calls
  static constexpr Priority kHalt = 255;

  using Callback = void (*)(void* userData);

  // The clock gives the time stamps and receives the event time; the scene manager passes
  // itself for both. Without a clock, stamps are zero and the event time is not set.
  explicit ZpTransactionManager(ZpSceneManager* sceneManager, ZpSceneClock* clock = nullptr);
  // Shuts down first. Never call it on the transaction thread.
  ~ZpTransactionManager();
  ZpTransactionManager(ZpTransactionManager const&) = delete;
  ZpTransactionManager& operator=(ZpTransactionManager const&) = delete;

  // The calling thread is taken as the host's user-interface thread, the one that
  // delivers downloads.
  uint32_t start(ZpHeadContainer* container);
  // The scene is going: ends a flush in progress (it reports failure) and refuses new
  // ones, so that no thread waits on a flush that waits for it.
  void beginShutdown();
  // Ends a flush (as beginShutdown), runs everything queued before it, then ends the
  // worker thread.
  uint32_t halt();
  // halt, then aborts whatever is still queued; the object stays usable but not running.
  void shutdown();

  // The callback, when given, is called once before a synchronous submitter blocks (or
  // before an inline run on the transaction thread), and on refusal because the manager
  // is not running; never when the submission is refused during a flush.
  //
  // The user-interface thread delivers the downloads a flush waits for, so it must not
  // wait on the worker while the flush has nothing else to run: its synchronous
  // submissions above priority 1 are then aborted (ZP_TM_WAS_ABORTED) instead.
  uint32_t submitTransaction(ZpTransaction* transaction, uint32_t synchronous, Priority priority,
                             Callback callback = nullptr, void* userData = nullptr);
  // Waits for the transaction when the worker is running it.
  uint32_t abortTransaction(ZpTransaction* transaction);
  bool isCurrentThreadActive() const;

  // Only on the transaction thread, inside a running transaction: drops abortable work and
  // runs nothing but priority 1 until endFlush. ZP_FAILURE when refused or ended by
  // beginShutdown rather than endFlush.
  uint32_t flush();
  // Transaction thread, inside the transaction running now: runs the queued work of priority
  // up to max (the post-cascade callbacks its events left), lowest first, before it goes on.
  uint32_t runWaiting(Priority max);
  bool isFlushing() const { return flushing_.load(std::memory_order_acquire); }
  uint32_t endFlush();

  bool isRunning() const { return running_.load(std::memory_order_acquire); }
  // Queued transactions of priority at most max (diagnostics and tests).
  int32_t getQueueSize(Priority max = 255) const;
  // Nothing queued and nothing running: whatever was submitted before the call has run.
  bool isIdle() const;
  ZpSceneManager* getSceneManager() const { return sceneManager_; }

private:
  class AgingTransaction;
  class HaltTransaction;

  static uint32_t threadProc(void* manager);
  uint32_t workerLoop();
  // Runs one dequeued transaction; false when it threw and the worker must stop.
  bool runQueued(ZpTransaction* transaction);
  uint32_t runInline(ZpTransaction* transaction, Callback callback, void* userData);
  void startAging();
  uint32_t age();
  void clearRunning();
  // Aborts every queued transaction; their synchronous submitters get "aborted".
  int32_t abortQueued();
  ZptThread* getThread() const;
  bool isInterfaceThread() const;
  // Removes the queued synchronous work of the user-interface thread, marked aborted;
  // under the consumer side of the queue lock.
  std::vector<ZpTransaction*> takeInterfaceWaiters();
  VbTime stampFor(Priority priority);

  VbPriorityQueue* queue_;
  std::atomic<ZpTransaction*> current_{nullptr};
  // Guards threads_ and thread_: isCurrentThreadActive runs on any thread while halt deletes.
  mutable std::mutex threadsMutex_;
  std::vector<ZptThread*> threads_;
  ZptThread* thread_ = nullptr;
  ZptPCLock* lock_;
  std::atomic<bool> running_{false};
  ZpSceneManager* sceneManager_;
  ZpSceneClock* clock_;
  ZptSyncLock* endSignal_;
  std::atomic<ZpTransaction*> aging_{nullptr};
  std::atomic<bool> flushing_{false};
  std::atomic<bool> hold_{false};
  // Set by beginShutdown until the next start; changed under the queue lock.
  std::atomic<bool> closing_{false};
  std::atomic<ZptThreadId> interfaceThread_{0};
};
