#pragma once

#include "VbTime.h"

// What the time manager asks of a node it drives (TimeSensor): when it starts, and a tick
// on every update once started. A node class implements it beside its ZpNode base; the
// time manager finds it by dynamic_cast, so only such nodes can be registered.
class ZpTimerNode {
public:
  // The start time, with its routes pulled first. Transaction thread.
  virtual VbTime getStartTime() = 0;
  // One update of the scene clock at time now. May add or remove timers, its own
  // included. Transaction thread.
  virtual void tick(VbTime const& now) = 0;
  // After a tick at now: the time before which each of its ticks would only send values
  // that the next one overwrites, into nodes that keep nothing but the last value (see
  // ZpQuietSteps); now when it cannot tell. Transaction thread.
  virtual VbTime quietUntil(VbTime const& now) { return now; }

protected:
  ~ZpTimerNode() = default;
};
