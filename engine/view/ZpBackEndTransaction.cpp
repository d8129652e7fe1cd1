/*
 * Runs the stored call and keeps its answer before reporting done.
 */
#include "ZpBackEndTransaction.h"

#include "ZpStatus.h"

uint32_t ZpBackEndTransaction::execute()
{
  mResult.store(mCall());
  return ZP_TM_DONE;
}
