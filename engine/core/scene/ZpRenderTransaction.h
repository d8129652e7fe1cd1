#pragma once

#include "ZpTransaction.h"

class ZpSceneManager;

// The first half of a frame, asked for by the render window's paint: it queues the draw
// transaction, which runs right after it on the same thread, then does the scene's
// pre-render work on the view's renderer.
class ZpRenderTransaction : public ZpTransaction {
public:
  explicit ZpRenderTransaction(ZpSceneManager* sceneManager) : sceneManager_(sceneManager) {}
  uint32_t execute() override;

private:
  ZpSceneManager* sceneManager_;
};
