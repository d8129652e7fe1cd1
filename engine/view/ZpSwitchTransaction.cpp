#include "ZpSwitchTransaction.h"

#include "ZpWin32View.h"

ZpSwitchTransaction::~ZpSwitchTransaction()
{
  // Aborted with its queue: the user-interface thread must not wait for it.
  if (!mRan) {
    mHandshake->dropped.store(true);
    mHandshake->a.release();
  }
}

uint32_t ZpSwitchTransaction::execute()
{
  mRan = true;
  mView->txnCallback(*mHandshake);
  return 0;
}
