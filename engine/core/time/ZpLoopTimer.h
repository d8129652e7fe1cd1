#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ZpTransactionClient.h"

class AuditedMFNode;
class ZmTimeBase;
class ZpNode;
class ZpSceneManager;
class ZpSceneManagerTimeHost;
class ZpSceneTimeHost;

// Frees nodes held in reference loops. The build walk hands it every node met again
// while it was still being built; the loop list holds each once, as one of its holders.
// Every 20 s of media time a sweep on the transaction thread cuts loose the listed nodes
// that can no longer reach the scene root, so that their loops fall apart.
//
// The media timer callback submits the sweep synchronously, so the timer thread waits
// for the transaction thread: stop the loop timer from another thread (the host's
// user-interface thread), never from the transaction thread.
class ZpLoopTimer : public ZpTransactionClient {
public:
  static constexpr double kSweepPeriod = 20.0;

  // Sweeps on the master time base of the scene manager's time manager, which must
  // exist already.
  explicit ZpLoopTimer(ZpSceneManager* sceneManager);
  // The same for a scene given only by what the timer needs of it (tests); timeBase is
  // not owned.
  ZpLoopTimer(ZpSceneTimeHost* scene, ZmTimeBase* timeBase);
  // Stops, withdraws pending sweeps, then releases the list. Not on the transaction
  // thread.
  ~ZpLoopTimer() override;

  // The loop timer made for sceneManager, or null (no scene manager, or a stand-in).
  // Any thread.
  static ZpLoopTimer* of(ZpSceneManager* sceneManager);

  // Keeps node (once) and arms the sweep timer when it is not armed. Transaction thread.
  void addNode(ZpNode* node);
  // Ends the sweeps for good. On the transaction thread it is refused and logged (the
  // timer thread may be waiting for it there), and the sweeps are only switched off.
  void stop();
  // Withdraws pending sweeps and cuts every listed node loose, reachable or not (the
  // world is being dropped), except the nodes below keep (a world about to be installed,
  // whose loops were listed while it was built). Transaction thread.
  void clear(ZpNode* keep = nullptr);

  // Transaction thread.
  int32_t getNodeCount() const;
  bool isArmed() const { return armed_.load(std::memory_order_acquire); }

protected:
  // The sweep; re-arms while nodes remain.
  uint32_t run(void* arg) override;

private:
  static void timerCallback(uint32_t id, void* data);
  void sweep();
  // Every holder but the list drops its reference to the node at i; then the entry is
  // cleared (null), which may free the node.
  void cutLoose(int32_t i);
  void compact();

  // Set when made for a scene manager: the scene manager and what the timer needs of it.
  ZpSceneManager* sceneManager_ = nullptr;
  std::unique_ptr<ZpSceneManagerTimeHost> sceneManagerHost_;
  ZpSceneTimeHost* scene_;
  AuditedMFNode* list_ = nullptr;
  ZmTimeBase* timeBase_;
  // Guards the timer id and whether a timer is registered with the time base.
  mutable std::mutex timerMutex_;
  uint32_t timerId_ = 0;
  bool timerSet_ = false;
  std::atomic<bool> armed_{false};
  std::atomic<bool> stopped_{false};
};
