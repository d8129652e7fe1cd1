#include "ZpNodeAuditor.h"

#include <algorithm>

uint32_t ZpNodeAuditor::findRoot(ZpNode*) { return 0; }

ZpNodeAuditor::~ZpNodeAuditor() {
  if (isAuditorList()) delete getAuditorList();
}

void ZpNodeAuditor::addAuditor(ZpNodeAuditor* holder) {
  if (holder == nullptr) return;
  if (holders_ == 0) {
    holders_ = reinterpret_cast<uintptr_t>(holder);
  } else if (isAuditorList()) {
    getAuditorList()->push_back(holder);
  } else {
    auto* list = new List{reinterpret_cast<ZpNodeAuditor*>(holders_), holder};
    holders_ = reinterpret_cast<uintptr_t>(list) | 1u;
  }
}

void ZpNodeAuditor::removeAuditor(ZpNodeAuditor* holder) {
  if (isAuditorList()) {
    List* list = getAuditorList();
    auto it = std::find(list->begin(), list->end(), holder);
    if (it != list->end()) list->erase(it);
    // A list shrunk to one holder stays a list; only an empty one goes.
    if (list->empty()) {
      delete list;
      holders_ = 0;
    }
  } else if (holders_ == reinterpret_cast<uintptr_t>(holder)) {
    holders_ = 0;
  }
}

int ZpNodeAuditor::getNumAuditors() const {
  if (isAuditorList()) return static_cast<int>(getAuditorList()->size());
  return holders_ != 0 ? 1 : 0;
}

ZpNodeAuditor* ZpNodeAuditor::getAuditor(int i) const {
  if (isAuditorList()) {
    List const* list = getAuditorList();
    if (i < 0 || static_cast<size_t>(i) >= list->size()) return nullptr;
    return (*list)[static_cast<size_t>(i)];
  }
  return i == 0 ? reinterpret_cast<ZpNodeAuditor*>(holders_) : nullptr;
}
