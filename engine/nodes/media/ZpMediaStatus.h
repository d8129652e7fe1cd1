#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "VbTime.h"

// How a media node's isActive and duration changes cross from the media core's event
// threads to the scene's transaction thread. Reports only record the newest value; the
// first report after a delivery asks for one (one transaction carries every change made
// until it runs), so a burst of events never floods the transaction queue.
class ZpMediaStatus {
public:
  static constexpr uint16_t kActiveChanged = 1;
  static constexpr uint16_t kDurationChanged = 2;

  struct Changes {
    uint16_t changed = 0;
    bool active = false;
    VbTime duration;
  };

  // Event threads. schedule runs under the record's lock when no delivery is pending; it
  // submits the node's delivery and must not wait for the transaction thread.
  void reportActive(bool active, std::function<void()> const& schedule);
  void reportDuration(VbTime const& duration, std::function<void()> const& schedule);

  // Transaction thread: the changes since the last take, cleared, and the next report asks
  // for a delivery again. The values go out after the lock is let go, so event threads
  // never wait for a cascade.
  Changes take();

  bool isScheduled();

private:
  void record(uint16_t bit, std::function<void()> const& schedule);

  std::mutex lock_;
  uint16_t changed_ = 0;
  bool scheduled_ = false;
  bool active_ = false;
  VbTime duration_{-1.0};
};
