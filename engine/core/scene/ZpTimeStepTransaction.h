#pragma once

#include "ZpTransaction.h"

class ZpSceneManager;

// A time update at the transaction's own stamp: the tick owed to a host that moved the
// stopped master clock by hand. The idle timer would bring it too, but not while a frame
// stamped before the step is pending, and such a frame ticks nothing new.
class ZpTimeStepTransaction : public ZpTransaction {
public:
  explicit ZpTimeStepTransaction(ZpSceneManager* sceneManager) : sceneManager_(sceneManager) {}
  uint32_t execute() override;

private:
  ZpSceneManager* sceneManager_;
};
