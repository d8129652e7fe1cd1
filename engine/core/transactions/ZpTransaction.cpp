#include "ZpTransaction.h"

#include "ZptGateLock.h"

ZpTransaction::~ZpTransaction() { delete gate_; }

bool ZpTransaction::isAbortable() const { return false; }

void ZpTransaction::release() {
  if (gate_) gate_->open();
}
