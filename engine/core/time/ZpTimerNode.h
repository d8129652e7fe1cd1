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

protected:
  ~ZpTimerNode() = default;
};
