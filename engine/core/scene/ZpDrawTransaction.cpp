/*
 * Skips drawing when no view exists or it cannot draw, yet still updates the audio listener and,
 * given a time manager, scene time.
 */
#include "ZpDrawTransaction.h"

#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTimeManager.h"
#include "ZpView.h"

uint32_t ZpDrawTransaction::execute() {
  ZpScene* scene = sceneManager_->getScene();
  ZpView* view = scene != nullptr ? scene->getView() : nullptr;
  if (view != nullptr && view->canDraw()) view->renderFrame();
  sceneManager_->updateAudioListener();
  if (ZpTimeManager* time = sceneManager_->getTimeManager()) time->update(getTimeStamp());
  return ZP_TM_DONE;
}
