#pragma once

#include "VbTime.h"

// What the transaction manager needs of its scene's time: the stamp for each queued
// transaction and the event time to set before running it. The scene manager implements
// it over its time manager; tests use a manual clock.
//
// readEventTime and readSceneClock are called on any submitting thread while the worker may
// be in advanceEventTime, so implementations must make those reads safe against that write.
class ZpSceneClock {
public:
  virtual ~ZpSceneClock() = default;

  // The scene clock now (stamp of priority-14 work).
  virtual VbTime readSceneClock() = 0;
  // The current event time (stamp of all other queued work).
  virtual VbTime readEventTime() = 0;
  // Called by the worker with a transaction's stamp just before it runs.
  virtual void advanceEventTime(VbTime const& stamp) = 0;
};
