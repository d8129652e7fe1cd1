/*
 * Holds one counted node reference and supplies the store and release steps that MFNode shares. A
 * change updates the slot before the old node is released, so code run by that release already
 * finds the new value.
 */
#include "SFNode.h"

#include <new>

#include "ZpNode.h"

SFNode::~SFNode() { SFNode::destroy(nullptr); }

void SFNode::destroy(ZpNodeAuditor* auditor) {
  ZpNode* const node = node_;
  node_ = nullptr;
  if (node != nullptr) releaseNode(node, auditor);
}

void SFNode::setLocalValue(VbString const&, int) {}

void SFNode::setLocalValue(ZpNode* node, ZpNodeAuditor* auditor) { storeNode(node_, node, auditor); }

void SFNode::copyValue(ZpField const* source, ZpNodeAuditor* auditor) {
  if (checkSource(source)) storeNode(node_, static_cast<SFNode const*>(source)->node_, auditor);
}

int SFNode::writeValue(FILE* file, int indent, int step) const { return write1Value(file, node_, indent, step); }

bool SFNode::isEqual(ZpField const* other) const {
  return other != nullptr && other->getType() == getType() && static_cast<SFNode const*>(other)->node_ == node_;
}

int SFNode::write1Value(FILE* file, ZpNode const* node, int indent, int step) {
  if (node != nullptr) node->write(file, indent, step);
  else std::fputs("NULL", file);
  return 1000;
}

void SFNode::storeNode(ZpNode*& slot, ZpNode* node, ZpNodeAuditor* holder) {
  if (node == slot) return;
  ZpNode* const old = slot;
  if (node != nullptr) {
    // The new node is referenced before the old one goes, since releasing the old node may drop
    // the last other reference to the new one.
    node->ref();
    if (holder != nullptr) node->addAuditor(holder);
  }
  slot = node;
  if (old != nullptr) releaseNode(old, holder);
}

void SFNode::releaseNode(ZpNode* node, ZpNodeAuditor* holder) {
  // The holder is taken off first, because unref may delete the node.
  if (holder != nullptr) node->removeAuditor(holder);
  node->unref();
}

ZpField* SFNode::constructAt(void* place) const { return ::new (place) SFNode; }
