#include "ZpLoopTimer.h"

#include <unordered_map>
#include <vector>

#include "AuditedMFNode.h"
#include "ZmResult.h"
#include "ZmTimeBase.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpSceneManagerTimeHost.h"
#include "ZpTransactionManager.h"

namespace {

// The build walk knows only a node's scene-manager pointer, which tests fill with
// stand-ins: the loop timer is found by looking the pointer up, never through it.
std::mutex registryMutex;
std::unordered_map<ZpSceneManager*, ZpLoopTimer*>& registry() {
  static std::unordered_map<ZpSceneManager*, ZpLoopTimer*> timers;
  return timers;
}

}  // namespace

ZpLoopTimer* ZpLoopTimer::of(ZpSceneManager* sceneManager) {
  if (sceneManager == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(registryMutex);
  auto const found = registry().find(sceneManager);
  return found != registry().end() ? found->second : nullptr;
}

ZpLoopTimer::ZpLoopTimer(ZpSceneManager* sceneManager)
    : sceneManager_(sceneManager),
      sceneManagerHost_(std::make_unique<ZpSceneManagerTimeHost>(sceneManager)),
      scene_(sceneManagerHost_.get()),
      timeBase_(sceneManagerHost_->getMasterTimeBase()) {
  if (sceneManager_ == nullptr) return;
  std::lock_guard<std::mutex> guard(registryMutex);
  registry()[sceneManager_] = this;
}

ZpLoopTimer::ZpLoopTimer(ZpSceneTimeHost* scene, ZmTimeBase* timeBase) : scene_(scene), timeBase_(timeBase) {}

ZpLoopTimer::~ZpLoopTimer() {
  if (sceneManager_ != nullptr) {
    std::lock_guard<std::mutex> guard(registryMutex);
    auto const found = registry().find(sceneManager_);
    if (found != registry().end() && found->second == this) registry().erase(found);
  }
  stop();
  {
    // A stop refused on the transaction thread left the timer registered.
    std::unique_lock<std::mutex> guard(timerMutex_);
    bool const registered = timerSet_;
    timerSet_ = false;
    guard.unlock();
    if (registered && timeBase_ != nullptr) timeBase_->killTimer(timerId_);
  }
  abortAll();
  delete list_;
  list_ = nullptr;
}

void ZpLoopTimer::addNode(ZpNode* node) {
  if (node == nullptr) return;
  if (list_ == nullptr) list_ = new AuditedMFNode;
  for (int i = 0; i < list_->getNum(); ++i) {
    if (list_->get1LocalValue(i) == node) return;
  }
  list_->append(node);
  if (isArmed() || stopped_.load() || timeBase_ == nullptr) return;

  std::lock_guard<std::mutex> guard(timerMutex_);
  if (timerSet_) {
    // The timer stays registered after it fires; arm the one we have.
    if (timeBase_->rescheduleTimer(timerId_, ZmTime(kSweepPeriod)) == ZM_OK) armed_.store(true);
    else ZpLog::postTrace("**** ERROR RESCHEDULING TIMER ****");
    return;
  }
  uint32_t id = 0;
  ZmResult const result = timeBase_->setTimer(&ZpLoopTimer::timerCallback, ZmTime(kSweepPeriod), &id, this);
  if (result != ZM_OK) {
    ZpLog::postTrace("Error %d starting loop timer", static_cast<int>(result));
    return;
  }
  timerId_ = id;
  timerSet_ = true;
  armed_.store(true);
}

void ZpLoopTimer::stop() {
  stopped_.store(true);
  ZpTransactionManager* transactions = scene_ != nullptr ? scene_->getTransactionManager() : nullptr;
  if (transactions != nullptr && transactions->isCurrentThreadActive()) {
    // The timer thread may be waiting right now for a sweep on this thread: killing the
    // timer would wait for it in turn. The sweeps are off; the destructor kills the timer.
    ZpLog::postError(0xc0000753u, "Loop timer stopped on the transaction thread; its timer is left to the shutdown");
    return;
  }
  uint32_t id = 0;
  {
    // The lock is let go before the kill: a sweep the callback waits for takes it.
    std::lock_guard<std::mutex> guard(timerMutex_);
    if (!timerSet_) return;
    timerSet_ = false;
    id = timerId_;
  }
  armed_.store(false);
  if (timeBase_ != nullptr) timeBase_->killTimer(id);
}

void ZpLoopTimer::clear(ZpNode* keep) {
  abortAll();
  if (list_ == nullptr) return;
  bool kept = false;
  for (int i = 0; i < list_->getNum(); ++i) {
    ZpNode* const node = list_->get1LocalValue(i);
    if (keep != nullptr && node != nullptr && node->findRoot(keep) != 0) {
      kept = true;
      continue;
    }
    cutLoose(i);
  }
  if (kept)
    compact();
  else
    list_->setLocalNum(0, list_);
}

int32_t ZpLoopTimer::getNodeCount() const { return list_ != nullptr ? list_->getNum() : 0; }

void ZpLoopTimer::timerCallback(uint32_t, void* data) {
  auto* self = static_cast<ZpLoopTimer*>(data);
  if (self->stopped_.load()) return;
  // Waits until the sweep has run (or was withdrawn) on the transaction thread.
  self->schedule(self->scene_ != nullptr ? self->scene_->getTransactionManager() : nullptr, nullptr, 1);
}

uint32_t ZpLoopTimer::run(void*) {
  sweep();
  if (getNodeCount() > 0 && !stopped_.load()) {
    ZmResult result = ZM_FAIL;
    {
      std::lock_guard<std::mutex> guard(timerMutex_);
      if (timerSet_ && timeBase_ != nullptr) result = timeBase_->rescheduleTimer(timerId_, ZmTime(kSweepPeriod));
    }
    if (result == ZM_OK) {
      abortAll();
      return 1;
    }
    ZpLog::postTrace("**** ERROR RESCHEDULING TIMER ****");
  }
  armed_.store(false);
  abortAll();
  return 1;
}

void ZpLoopTimer::sweep() {
  if (list_ == nullptr || list_->getNum() == 0) return;
  ZpNode* const root = scene_ != nullptr ? scene_->getSceneRoot() : nullptr;
  bool cut = false;
  for (int i = 0; i < list_->getNum(); ++i) {
    ZpNode* const node = list_->get1LocalValue(i);
    if (node == nullptr || node->findRoot(root) != 0) continue;
    cutLoose(i);
    cut = true;
  }
  if (cut) compact();
}

void ZpLoopTimer::cutLoose(int32_t i) {
  ZpNode* const node = list_->get1LocalValue(i);
  if (node == nullptr) return;
  node->ref();
  ZpNodeAuditor* const self = list_;
  std::vector<ZpNodeAuditor*> holders;
  for (int h = 0; h < node->getNumAuditors(); ++h) holders.push_back(node->getAuditor(h));
  for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
    if (*it != nullptr && *it != self) (*it)->deleteAuditorRef(node);
  }
  list_->set1LocalValue(i, nullptr);
  node->unref();
}

void ZpLoopTimer::compact() {
  // Cleared entries go; the rest keep their order.
  while (list_->removeFirst(nullptr, list_)) {
  }
}
