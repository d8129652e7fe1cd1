#include "ZpRenderTransaction.h"

#include "ZpDrawTransaction.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransactionManager.h"

uint32_t ZpRenderTransaction::execute() {
  if (ZpTransactionManager* transactions = sceneManager_->getTransactionManager()) {
    auto* draw = new ZpDrawTransaction(sceneManager_);
    draw->ref();
    transactions->submitTransaction(draw, 0, ZpTransactionManager::kDraw);
    draw->unref();
  }
  // The view changes only on the user-interface thread before frames, or after shutdown.
  ZpScene* scene = sceneManager_->getScene();
  sceneManager_->render(scene != nullptr ? scene->getView() : nullptr);
  return ZP_TM_DONE;
}
