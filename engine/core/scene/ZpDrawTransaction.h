#pragma once

#include "ZpTransaction.h"

class ZpSceneManager;

// The second half of a frame: the view draws and presents it, then the audio listener
// follows the camera and scene time moves on to the transaction's stamp.
class ZpDrawTransaction : public ZpTransaction {
public:
  explicit ZpDrawTransaction(ZpSceneManager* sceneManager) : sceneManager_(sceneManager) {}
  uint32_t execute() override;

private:
  ZpSceneManager* sceneManager_;
};
