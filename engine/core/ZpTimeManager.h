#pragma once

#include <cstdint>
#include <mutex>

#include "VbTime.h"

class ZmManager;
class ZmTimeBase;
class ZmTimeSource;
class ZpSceneManager;

// Scene time for one scene: the media clock it follows, the event time of the work being
// run and the time of the last frame update. It owns the scene's media manager.
//
// Only the clock side is here so far; TimeSensor scheduling and the media timer that
// wakes the scene come with the time-sensor work.
class ZpTimeManager {
public:
  // timeSource is where the media clock reads the time of day (null: the system clock);
  // it must outlive this object.
  explicit ZpTimeManager(ZpSceneManager* sceneManager, ZmTimeSource* timeSource = nullptr);
  ~ZpTimeManager();
  ZpTimeManager(ZpTimeManager const&) = delete;
  ZpTimeManager& operator=(ZpTimeManager const&) = delete;

  // Non-zero on success.
  uint32_t start();
  // Later updates do nothing.
  void stop();
  bool isStopped() const;

  // A frame or timer update at now (transaction thread).
  void update(VbTime const& now);
  // The media clock now; 0 without a media clock.
  VbTime& getCurrentTime(VbTime& out) const;
  // Refuses a time earlier than the current event time (traced).
  void setEventTime(VbTime const& time);
  // For the transaction thread, which alone changes them.
  VbTime const* getEventTime() const { return &eventTime_; }
  VbTime const* getUpdateTime() const { return &updateTime_; }
  // A copy safe to take on any thread.
  VbTime readEventTime() const;

  ZmManager* getMediaManager() const { return mediaManager_; }
  ZmTimeBase* getMasterTimeBase() const { return masterTimeBase_; }

private:
  mutable std::mutex mutex_;
  bool stopped_ = false;
  ZmManager* mediaManager_ = nullptr;
  ZmTimeBase* masterTimeBase_ = nullptr;
  ZpSceneManager* sceneManager_;
  VbTime eventTime_;
  VbTime updateTime_;
};
