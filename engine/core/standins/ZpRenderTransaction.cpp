/*
 * Runs a frame in fixed order: rendering, audio listener, then the time update with this
 * transaction's time stamp.
 */
#include "ZpRenderTransaction.h"

#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTimeManager.h"

uint32_t ZpRenderTransaction::execute() {
  sceneManager_->render(sceneManager_->getRenderer());
  sceneManager_->updateAudioListener();
  if (ZpTimeManager* time = sceneManager_->getTimeManager()) time->update(getTimeStamp());
  return ZP_TM_DONE;
}
