#pragma once

#include "ZpPlayerLog.h"
#include "ZpPlayerOptions.h"

// One run of the player command without a window: starts the application, opens a scene
// in the headless container, loads the world, lets world time run, and shuts everything
// down again. Runs on the calling thread, which becomes the user-interface thread.
class ZpHeadlessPlayer {
public:
  explicit ZpHeadlessPlayer(ZpPlayerLog& log) : log_(log) {}

  // The command's exit status: 0 when the world was built and no error or fatal message
  // was logged, 1 otherwise.
  int run(ZpPlayerOptions const& options);

private:
  ZpPlayerLog& log_;
};
