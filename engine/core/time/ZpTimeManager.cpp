#include "ZpTimeManager.h"

#include <climits>

#include "ZmManager.h"
#include "ZmResult.h"
#include "ZmTimeBase.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpSceneManagerTimeHost.h"
#include "ZpTimerNode.h"
#include "ZptMutex.h"

namespace {

ZmTime const& idlePeriod() {
  static ZmTime const period(ZpTimeManager::kIdlePeriod);
  return period;
}

constexpr int64_t kUnitsPerTen = VbTime::kUnitsPerTen;
constexpr int64_t kUnitsPerSecond = kUnitsPerTen / 10;

ZpTimerNode* asTimer(ZpNode* node) { return dynamic_cast<ZpTimerNode*>(node); }

ZpNode* nodeAt(VbRefList const& list, int32_t i) { return static_cast<ZpNode*>(list[i]); }

ZptThreadManager* applicationThreads() {
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  return globals != nullptr ? globals->getThreadManager() : nullptr;
}

}  // namespace

VbTime ZpTimeManager::toSceneTime(ZmTime const& reading) {
  ZmTime const t = reading.normalized();
  int64_t const sec = t.sec();
  // Whole tens, rounded down, so that the rest is never negative.
  int64_t tens = sec >= 0 ? sec / 10 : -((-sec + 9) / 10);
  int64_t const restMicros = (sec - tens * 10) * 1000000 + t.usec();
  // The rest in 1e-8 s, then up to a multiple of 64 so that one time has one encoding.
  int64_t units = (restMicros * 100 + 31) & ~int64_t{63};
  if (units >= kUnitsPerTen) {
    // A rest that rounds up to a whole ten belongs to the next ten: (n, 1e9) and
    // (n + 1, 0) would be one instant that compares unequal.
    units -= kUnitsPerTen;
    ++tens;
  }
  if (tens > INT32_MAX) return VbTime::largest();
  if (tens < INT32_MIN) return VbTime::smallest();
  return VbTime(static_cast<int32_t>(tens), static_cast<uint32_t>(units));
}

ZmTime ZpTimeManager::toMediaTime(VbTime const& time) {
  int64_t const units = time.getUnits();
  int64_t const sec = static_cast<int64_t>(time.getTens()) * 10 + units / kUnitsPerSecond;
  int64_t const usec = (units % kUnitsPerSecond + 50) / 100;
  return ZmTime(sec, usec);
}

ZpTimeManager::ZpTimeManager(ZpSceneManager* sceneManager, ZmTimeSource* timeSource)
    : sceneManagerHost_(std::make_unique<ZpSceneManagerTimeHost>(sceneManager)),
      scene_(sceneManagerHost_.get()),
      nextStart_(VbTime::largest()),
      lock_(ZptMutex::create()) {
  createMediaManager(timeSource);
}

ZpTimeManager::ZpTimeManager(ZpSceneTimeHost* scene, ZmTimeSource* timeSource)
    : scene_(scene), nextStart_(VbTime::largest()), lock_(ZptMutex::create()) {
  createMediaManager(timeSource);
}

void ZpTimeManager::createMediaManager(ZmTimeSource* timeSource) {
  mediaManager_ = ZmManager::createManager(applicationThreads(), timeSource);
  if (mediaManager_ == nullptr) {
    ZpLog::postError(0xc0000750u, "Time manager: the media manager could not be created; scene time stands still");
  } else {
    ZmResult const result = mediaManager_->initSubSystem(ZmManager::kTimers);
    if (result != ZM_OK)
      ZpLog::postError(0xc0000751u, "Time manager: media timers failed to start (%d); scene time stands still",
                       static_cast<int>(result));
    timeBase_ = mediaManager_->getMasterTimeBase();
  }
  getCurrentTime(eventTime_);
  startTime_ = eventTime_;
}

ZpTimeManager::~ZpTimeManager() {
  // No callback may queue an update once the pending ones are withdrawn, and none may
  // run on this object once it is gone.
  stop();
  abortAll();
  {
    std::lock_guard<ZptMutex> guard(*lock_);
    clearActive();
    clearWaiting();
  }
  if (mediaManager_ != nullptr) mediaManager_->closeManager();
  mediaManager_ = nullptr;
  timeBase_ = nullptr;
  delete lock_;
  lock_ = nullptr;
}

uint32_t ZpTimeManager::start() {
  if (timeBase_ == nullptr || timerSet_.load()) return 0;
  uint32_t id = 0;
  if (timeBase_->setTimer(&ZpTimeManager::timerCallback, idlePeriod(), &id, this) != ZM_OK) return 0;
  timerId_.store(id);
  timerSet_.store(true);
  return 1;
}

void ZpTimeManager::stop() {
  std::lock_guard<ZptMutex> guard(*lock_);
  stopped_.store(true, std::memory_order_release);
  clearActive();
  clearWaiting();
  nextStart_ = VbTime::largest();
  // Waits while the callback runs; the callback never takes this lock or waits for the
  // transaction thread, so holding the lock here cannot deadlock.
  if (timeBase_ != nullptr && timerSet_.exchange(false)) timeBase_->killTimer(timerId_.load());
}

void ZpTimeManager::addTimer(ZpNode* node) {
  if (node == nullptr) return;
  ZpTimerNode* timer = asTimer(node);
  if (timer == nullptr) {
    ZpLog::postError(0xc0000752u, "Time manager: a node that keeps no time cannot be a timer");
    return;
  }
  std::lock_guard<ZptMutex> guard(*lock_);
  if (isStopped()) return;
  node->ref();  // the node may be held only by a list it is about to leave
  VbTime const start = timer->getStartTime();
  if (start < lastUpdate_) {
    activate(node, timer);
    // In one list only: a stale waiting entry would start it a second time.
    if (dropWaiting(node)) refreshNextStart();
  } else {
    insertWaiting(node, start);
  }
  node->unref();
}

void ZpTimeManager::removeTimer(ZpNode* node) {
  if (node == nullptr) return;
  std::lock_guard<ZptMutex> guard(*lock_);
  if (activeSet_.erase(node) != 0) {
    int32_t const at = active_.find(node);
    if (tickCursor_ >= 0) leaving_.add(node);
    if (at < tickCursor_) --tickCursor_;
    active_.remove(at);
    activeTimers_.erase(activeTimers_.begin() + at);
    footprints_.erase(footprints_.begin() + at);
    return;
  }
  if (dropWaiting(node)) refreshNextStart();
}

void ZpTimeManager::activate(ZpNode* node, ZpTimerNode* timer) {
  if (!activeSet_.insert(node).second) return;
  active_.add(node);
  activeTimers_.push_back(timer);
  // Taken at its first tick.
  footprints_.emplace_back();
}

void ZpTimeManager::clearActive() {
  if (tickCursor_ >= 0)
    for (int32_t i = 0; i < active_.getLength(); ++i) leaving_.add(active_[i]);
  active_.truncate(0);
  activeTimers_.clear();
  footprints_.clear();
  activeSet_.clear();
}

void ZpTimeManager::insertWaiting(ZpNode* node, VbTime const& start) {
  node->ref();
  dropWaiting(node);
  // Before the nodes of the same start time.
  waitingAt_[node] = waiting_.emplace_hint(waiting_.lower_bound(start), start, node);
  refreshNextStart();
}

bool ZpTimeManager::dropWaiting(ZpNode* node) {
  auto const at = waitingAt_.find(node);
  if (at == waitingAt_.end()) return false;
  waiting_.erase(at->second);
  waitingAt_.erase(at);
  node->unref();
  return true;
}

void ZpTimeManager::clearWaiting() {
  std::vector<ZpNode*> nodes;
  nodes.reserve(waiting_.size());
  for (auto const& entry : waiting_) nodes.push_back(entry.second);
  waiting_.clear();
  waitingAt_.clear();
  for (ZpNode* node : nodes) node->unref();
}

void ZpTimeManager::refreshNextStart() {
  nextStart_ = waiting_.empty() ? VbTime::largest() : waiting_.begin()->first;
}

void ZpTimeManager::update(VbTime const& now) {
  {
    std::lock_guard<ZptMutex> guard(*lock_);
    if (isStopped()) return;
    if (now > lastUpdate_) {
      {
        std::lock_guard<std::mutex> times(timesMutex_);
        lastUpdate_ = now;
        updated_ = true;
      }
      if (nextStart_ <= now) startDueNodes(now);
      tickActive(now);
    } else if (now < lastUpdate_) {
      ZpLog::postTrace("**Late timer update**");
    }
    // Re-armed even when the ticks emptied the active list: the timer fires once per
    // arming, and waiting nodes must still start while no frame is drawn.
    rearm();
  }
  // This update has made any queued one unnecessary.
  abortAll();
}

void ZpTimeManager::startDueNodes(VbTime const& now) {
  // The list is ordered, so the due nodes are its first entries; they leave it together,
  // as thousands of sensors of one world start at once.
  auto due = waiting_.begin();
  std::vector<ZpNode*> started;
  for (; due != waiting_.end() && due->first <= now; ++due) {
    ZpNode* const node = due->second;
    if (ZpTimerNode* const timer = asTimer(node)) activate(node, timer);
    started.push_back(node);
  }
  waiting_.erase(waiting_.begin(), due);
  for (ZpNode* node : started) waitingAt_.erase(node);
  refreshNextStart();
  // Last: a node let go of may take others out of the lists as it goes.
  for (ZpNode* node : started) node->unref();
}

void ZpTimeManager::tickActive(VbTime const& now) {
  // A tick may remove any timer, not just its own, and may add new ones. The walk runs
  // over the list itself, last to first: removeTimer moves the cursor past a removal
  // below it, and nodes added meanwhile land above it, to be ticked from the next update.
  if (tickCursor_ >= 0) {
    // An update from inside a tick: walk a copy, so that the outer walk's cursor stays
    // the only one that removals move.
    VbRefList const ticking = active_;
    for (int32_t i = ticking.getLength() - 1; i >= 0; --i) {
      ZpNode* const node = nodeAt(ticking, i);
      if (isStopped()) return;
      if (activeSet_.count(node) == 0) continue;
      if (ZpTimerNode* timer = asTimer(node)) timer->tick(now);
    }
    return;
  }
  // Footprints are retaken in turns, a 128th of them on each update (each about every
  // two seconds of frames), so that routes changed meanwhile are followed soon without
  // every tick paying for the walk, which costs a few dozen events' worth.
  ++updates_;
  for (tickCursor_ = active_.getLength() - 1; tickCursor_ >= 0; --tickCursor_) {
    if (isStopped()) break;
    auto const at = static_cast<size_t>(tickCursor_);
    ZpTimerNode* const timer = activeTimers_[at];
    if (at >= kFetchAhead) footprints_[at - kFetchAhead].prefetch();
    timer->tick(now);
    // The timer may have left the list, or others below it may have.
    auto const after = static_cast<size_t>(tickCursor_);
    if (after < activeTimers_.size() && activeTimers_[after] == timer &&
        (footprints_[after].isEmpty() || ((after + updates_) & kRetakeMask) == 0))
      footprints_[after].take(nodeAt(active_, tickCursor_));
  }
  tickCursor_ = -1;
  // Released once the walk is over: a node that goes may remove itself from the lists.
  if (leaving_.getLength() > 0) {
    VbRefList const going(std::move(leaving_));
  }
}

void ZpTimeManager::holdForSteps(bool held) {
  if (timeBase_ == nullptr || isStopped()) return;
  if (held) {
    // Killed, not pushed away: a timer left waiting would still be woken at every move
    // of the clock. As in stop, the callback takes no lock this thread holds.
    std::lock_guard<ZptMutex> guard(*lock_);
    heldForSteps_.store(true);
    if (timerSet_.exchange(false)) timeBase_->killTimer(timerId_.load());
  } else if (heldForSteps_.exchange(false)) {
    start();
  }
}

void ZpTimeManager::rearm() {
  if (timeBase_ == nullptr || !timerSet_.load()) return;
  ZmTime const reference = timeBase_->getRefTime();
  ZmTime const next = toMediaTime(nextStart_);
  ZmTime delay = idlePeriod();
  if (reference + idlePeriod() > next) delay = next - reference;
  if (timeBase_->rescheduleTimer(timerId_.load(), delay) != ZM_OK) ZpLog::postTrace("**** ERROR RESCHEDULING TIMER ****");
}

void ZpTimeManager::timerCallback(uint32_t id, void* data) { static_cast<ZpTimeManager*>(data)->timerFired(id); }

void ZpTimeManager::timerFired(uint32_t id) {
  if (isStopped()) return;
  if (scene_ != nullptr && scene_->isRedrawPending() != 0) {
    // The pending frame updates and re-arms; until then the timer stays out of the way.
    if (timeBase_->rescheduleTimer(id, ZmTime(kRedrawHold)) != ZM_OK)
      ZpLog::postTrace("**** ERROR RESCHEDULING TIMER ****");
    return;
  }
  schedule(scene_ != nullptr ? scene_->getTransactionManager() : nullptr, nullptr, 0);
}

uint32_t ZpTimeManager::run(void*) {
  update(readEventTime());
  return 1;
}

VbTime& ZpTimeManager::getCurrentTime(VbTime& out) const {
  out = timeBase_ != nullptr ? toSceneTime(timeBase_->getRefTime()) : VbTime();
  return out;
}

void ZpTimeManager::setEventTime(VbTime const& time) {
  std::lock_guard<std::mutex> times(timesMutex_);
  if (time < eventTime_) {
    ZpLog::postTrace("Event times going backwards!!!!");
    return;
  }
  eventTime_ = time;
}

VbTime ZpTimeManager::readEventTime() {
  std::lock_guard<std::mutex> times(timesMutex_);
  return eventTime_;
}

VbTime ZpTimeManager::readUpdateTime() {
  std::lock_guard<std::mutex> times(timesMutex_);
  return lastUpdate_;
}

VbTime ZpTimeManager::readStepTime() {
  std::lock_guard<std::mutex> times(timesMutex_);
  return updated_ ? lastUpdate_ : startTime_;
}

VbTime ZpTimeManager::readSceneClock() {
  VbTime now;
  return getCurrentTime(now);
}

std::vector<ZpNode*> ZpTimeManager::getActiveNodes() {
  std::lock_guard<ZptMutex> guard(*lock_);
  std::vector<ZpNode*> nodes;
  for (int32_t i = 0; i < active_.getLength(); ++i) nodes.push_back(nodeAt(active_, i));
  return nodes;
}

std::vector<ZpNode*> ZpTimeManager::getWaitingNodes() {
  std::lock_guard<ZptMutex> guard(*lock_);
  std::vector<ZpNode*> nodes;
  for (auto const& entry : waiting_) nodes.push_back(entry.second);
  return nodes;
}

VbTime ZpTimeManager::getNextStartTime() {
  std::lock_guard<ZptMutex> guard(*lock_);
  return nextStart_;
}

VbTime ZpTimeManager::quietUntil(VbTime const& now) {
  std::lock_guard<ZptMutex> guard(*lock_);
  if (isStopped()) return now;
  VbTime until = nextStart_;
  for (size_t i = 0; i < activeTimers_.size() && until > now; ++i) {
    VbTime const quiet = activeTimers_[i]->quietUntil(now);
    if (quiet < until) until = quiet;
  }
  return until;
}
