#pragma once

#include <cstdint>

#include "ZpFetchStream.h"

class VbString;
class ZpFetchMultiStream;
class ZpSceneManager;

// The receiving end of a loadURL: the host opens the first reachable URL in a browser
// frame and sends no data back, so only the end of the fetch arrives here. It owns the
// multi-URL fetch and goes with it once the fetch ends either way. The scene manager keeps
// the loads still running and cancels them when it shuts down.
class ZpLoadStream : public ZpFetchStream {
public:
  // Starts fetching urls for target; the load deletes itself when done.
  static void start(ZpSceneManager* sceneManager, VbString const* urls, uint32_t count, VbString const& target,
                    int32_t baseIndex);
  // Stops the fetch and deletes the load (scene shutdown, host thread).
  void cancel();

  uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request) override;
  uint32_t fetchMultiFailed() override;

private:
  explicit ZpLoadStream(ZpSceneManager* sceneManager) : sceneManager_(sceneManager) {}
  ~ZpLoadStream() override;
  // Leaves the scene's list; the load that was still in it ends itself.
  void finish();

  ZpSceneManager* sceneManager_;
  ZpFetchMultiStream* multi_ = nullptr;
};
