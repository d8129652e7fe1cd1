#include "ZpTransaction.h"

#include "ZptGateLock.h"

ZpTransaction::~ZpTransaction() { delete gate_; }

bool ZpTransaction::isAbortable() const { return false; }

void ZpTransaction::release() {
  if (gate_) gate_->open();
}

void ZpTransaction::unrefAndSignal() {
  // Read first: the reference let go may be the last.
  EndSignal const signal = endSignal_;
  void* const context = endContext_;
  unref();
  if (signal) signal(context);
}
