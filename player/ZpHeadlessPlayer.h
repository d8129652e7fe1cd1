#pragma once

#include <functional>
#include <utility>

#include "ZpPlayerLog.h"
#include "ZpPlayerOptions.h"

class ZpHeadlessContainer;
class ZpScene;

// One run of the player command without a window: starts the application, opens a scene
// in the headless container, loads the world, lets world time run, and shuts everything
// down again. Runs on the calling thread, which becomes the user-interface thread.
class ZpHeadlessPlayer {
public:
  // What a caller may do at two points of a run (tests): with the container before the
  // application starts, and with the scene once its world is installed (user-interface
  // thread, before world time runs).
  struct Hooks {
    std::function<void(ZpHeadlessContainer&)> prepare;
    std::function<void(ZpScene&)> worldLoaded;
    // Asked while the player waits for the world (user-interface thread): true ends the
    // wait as if its time had run out.
    std::function<bool()> giveUp;
  };

  explicit ZpHeadlessPlayer(ZpPlayerLog& log, Hooks hooks = {}) : log_(log), hooks_(std::move(hooks)) {}

  // The command's exit status: 0 when the world was built and no error or fatal message
  // was logged, 1 otherwise.
  int run(ZpPlayerOptions const& options);

private:
  ZpPlayerLog& log_;
  Hooks hooks_;
};
