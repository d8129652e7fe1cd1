/*
 * Hands out two times under one mutex, so a test can set them while a worker reads or advances
 * them. set replaces both and leaves the history alone; advanceEventTime moves just the event time
 * and appends the stamp to the history.
 */
#pragma once

#include <mutex>
#include <vector>

#include "VbTime.h"
#include "ZpSceneClock.h"

// A scene clock the test sets by hand; remembers every event time the worker set.
class ManualSceneClock : public ZpSceneClock {
public:
  void set(double sceneClock, double eventTime) {
    std::lock_guard<std::mutex> guard(mutex_);
    sceneClock_ = VbTime(sceneClock);
    eventTime_ = VbTime(eventTime);
  }
  VbTime readSceneClock() override {
    std::lock_guard<std::mutex> guard(mutex_);
    return sceneClock_;
  }
  VbTime readEventTime() override {
    std::lock_guard<std::mutex> guard(mutex_);
    return eventTime_;
  }
  void advanceEventTime(VbTime const& stamp) override {
    std::lock_guard<std::mutex> guard(mutex_);
    eventTime_ = stamp;
    advances_.push_back(stamp);
  }
  std::vector<VbTime> advances() {
    // Returns a copy, so the caller can go through it without the lock.
    std::lock_guard<std::mutex> guard(mutex_);
    return advances_;
  }

private:
  std::mutex mutex_;
  VbTime sceneClock_;
  VbTime eventTime_;
  std::vector<VbTime> advances_;
};
