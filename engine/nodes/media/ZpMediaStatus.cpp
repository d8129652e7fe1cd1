/*
 * Folds reports into one set of latest values under lock_. record, which runs with the lock held,
 * sets a change bit and calls schedule only if no delivery is pending; take clears the bits and
 * lets the next report schedule again.
 */
#include "ZpMediaStatus.h"

void ZpMediaStatus::reportActive(bool active, std::function<void()> const& schedule) {
  std::lock_guard<std::mutex> guard(lock_);
  active_ = active;
  record(kActiveChanged, schedule);
}

void ZpMediaStatus::reportDuration(VbTime const& duration, std::function<void()> const& schedule) {
  std::lock_guard<std::mutex> guard(lock_);
  duration_ = duration;
  record(kDurationChanged, schedule);
}

void ZpMediaStatus::record(uint16_t bit, std::function<void()> const& schedule) {
  changed_ |= bit;
  if (scheduled_) return;
  scheduled_ = true;
  // The mutex is not recursive, so schedule must not call back into this object.
  if (schedule) schedule();
}

ZpMediaStatus::Changes ZpMediaStatus::take() {
  std::lock_guard<std::mutex> guard(lock_);
  Changes changes;
  changes.changed = changed_;
  changes.active = active_;
  changes.duration = duration_;
  changed_ = 0;
  scheduled_ = false;
  return changes;
}

bool ZpMediaStatus::isScheduled() {
  std::lock_guard<std::mutex> guard(lock_);
  return scheduled_;
}
