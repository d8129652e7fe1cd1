#pragma once

#include <functional>
#include <utility>

#include "ZpTransaction.h"

class ZpInputManager;
class ZpSceneManager;

// One call of the render window into the scene's input manager, carried with its values to
// the transaction thread so that no node is reached from the user-interface thread.
class ZpInputTransaction : public ZpTransaction {
public:
  using Call = std::function<void(ZpInputManager*)>;
  ZpInputTransaction(ZpSceneManager* sceneManager, Call call) : mSceneManager(sceneManager), mCall(std::move(call)) {}
  uint32_t execute() override;

private:
  ZpSceneManager* mSceneManager;
  Call mCall;
};
