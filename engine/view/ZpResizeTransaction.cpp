/*
 * Runs the resize and keeps its answer in an atomic, which reads 0 until then.
 */
#include "ZpResizeTransaction.h"

#include "ZpWin32View.h"

uint32_t ZpResizeTransaction::execute()
{
  mResult.store(mView->applySize(mWidth, mHeight));
  return 0x20000000u;
}
