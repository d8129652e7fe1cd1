#pragma once

#include <functional>
#include <utility>

#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"

// Work for the scene's transaction thread, as the player's own outside calls reach it.
class OnWorker : public ZpTransaction {
public:
  explicit OnWorker(std::function<void()> work) : work_(std::move(work)) {}
  uint32_t execute() override {
    work_();
    return ZP_SUCCESS;
  }

private:
  std::function<void()> work_;
};

// Runs work on the scene's transaction thread and returns when it has run.
inline void onWorker(ZpScene& scene, std::function<void()> work) {
  auto* transaction = new OnWorker(std::move(work));
  transaction->ref();
  scene.getSceneManager()->getTransactionManager()->submitTransaction(transaction, 1, ZpTransactionManager::kRender);
  transaction->unref();
}
