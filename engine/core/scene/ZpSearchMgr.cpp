#include "ZpSearchMgr.h"

#include "ZpNode.h"

ZpSearchMgr::~ZpSearchMgr() {
  // The graph searched still holds what was found, so callers get it without a reference.
  if (found_ != nullptr) found_->unref();
}

void ZpSearchMgr::setFoundNode(ZpNode* node) {
  if (node != nullptr) node->ref();
  if (found_ != nullptr) found_->unref();
  found_ = node;
}
