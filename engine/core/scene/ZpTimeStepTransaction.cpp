/*
 * Updates the time manager, when there is one, to the transaction's own stamp.
 */
#include "ZpTimeStepTransaction.h"

#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTimeManager.h"

uint32_t ZpTimeStepTransaction::execute() {
  if (ZpTimeManager* time = sceneManager_->getTimeManager()) time->update(getTimeStamp());
  return ZP_TM_DONE;
}
