/*
 * Balances the node references of a path: append takes one and removeLast gives it back, and
 * copying, clearing and destruction all go through these two.
 */
#include "ZpPath.h"

#include "ZpNode.h"

ZpPath::ZpPath(ZpPath const& other) { *this = other; }

ZpPath& ZpPath::operator=(ZpPath const& other) {
  // Clearing first would otherwise empty the source as well.
  if (this == &other) return *this;
  clear();
  entries_.reserve(other.entries_.size());
  for (Entry const& entry : other.entries_) append(entry.node, entry.childIndex);
  return *this;
}

ZpPath::~ZpPath() { clear(); }

void ZpPath::append(ZpNode* node, int32_t childIndex) {
  if (node != nullptr) node->ref();
  entries_.push_back({node, childIndex});
}

void ZpPath::removeLast() {
  if (entries_.empty()) return;
  // The entry leaves the list before the unref, so a node destroyed by it is no longer in the
  // path.
  ZpNode* node = entries_.back().node;
  entries_.pop_back();
  if (node != nullptr) node->unref();
}

void ZpPath::clear() {
  while (!entries_.empty()) removeLast();
}
