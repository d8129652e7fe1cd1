/*
 * Runs the stored call on the transaction thread, skipping it without an input manager.
 */
#include "ZpInputTransaction.h"

#include "ZpInputManager.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"

uint32_t ZpInputTransaction::execute()
{
  if (ZpInputManager* input = mSceneManager->getInputManager()) mCall(input);
  return ZP_TM_DONE;
}
