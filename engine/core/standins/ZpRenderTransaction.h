#pragma once

#include "ZpTransaction.h"

class ZpSceneManager;

// One frame of a scene, asked for by the render window's paint: the per-frame scene work,
// then the audio listener and the time update. The renderer work splits drawing off into
// a draw transaction of its own.
class ZpRenderTransaction : public ZpTransaction {
public:
  explicit ZpRenderTransaction(ZpSceneManager* sceneManager) : sceneManager_(sceneManager) {}
  uint32_t execute() override;

private:
  ZpSceneManager* sceneManager_;
};
