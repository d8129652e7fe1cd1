/*
 * Reads scene time from the master time base of a media manager that it creates and closes. Event
 * time and update time are guarded by one mutex and do not move backwards: an earlier value is
 * traced and dropped. Without a media manager the clock yields a default VbTime and start returns
 * 0.
 */
#include "ZpTimeManager.h"

#include "ZmManager.h"
#include "ZmTimeBase.h"
#include "ZpAppGlobals.h"
#include "ZpApp.h"
#include "ZpLog.h"

ZpTimeManager::ZpTimeManager(ZpSceneManager* sceneManager, ZmTimeSource* timeSource) : sceneManager_(sceneManager) {
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  mediaManager_ = ZmManager::createManager(globals != nullptr ? globals->getThreadManager() : nullptr, timeSource);
  if (mediaManager_ != nullptr) {
    mediaManager_->initSubSystem(ZmManager::kTimers);
    masterTimeBase_ = mediaManager_->getMasterTimeBase();
  } else {
    ZpLog::postTrace("ZpTimeManager: no media manager; scene time stays at 0\n");
  }
  // Event time begins at the clock's present reading, so setEventTime refuses anything earlier
  // than that.
  getCurrentTime(eventTime_);
}

ZpTimeManager::~ZpTimeManager() {
  if (mediaManager_ != nullptr) mediaManager_->closeManager();
}

uint32_t ZpTimeManager::start() { return masterTimeBase_ != nullptr ? 1 : 0; }

void ZpTimeManager::stop() {
  std::lock_guard<std::mutex> guard(mutex_);
  stopped_ = true;
}

bool ZpTimeManager::isStopped() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return stopped_;
}

void ZpTimeManager::update(VbTime const& now) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (stopped_) return;
  if (now < updateTime_) ZpLog::postTrace("**Late timer update**");
  // After an update at 5.0, one at 3.0 is traced and leaves 5.0 standing.
  if (now > updateTime_) updateTime_ = now;
}

// Takes no lock: masterTimeBase_ is set only in the constructor.
VbTime& ZpTimeManager::getCurrentTime(VbTime& out) const {
  out = masterTimeBase_ != nullptr ? VbTime(masterTimeBase_->getRefTime().getValue()) : VbTime();
  return out;
}

void ZpTimeManager::setEventTime(VbTime const& time) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (time < eventTime_) {
    ZpLog::postTrace("Event times going backwards!!!!");
    return;
  }
  eventTime_ = time;
}

VbTime ZpTimeManager::readEventTime() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return eventTime_;
}
