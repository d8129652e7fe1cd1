/*
 * Stores, copies, clones and routes a reference to one node. Stores of local, copied, cloned,
 * routed and scripted values all end in storeNode, which pairs each reference and holder
 * registration with a later releaseNode. The holder passed when a node is replaced or destroyed
 * must therefore be the one it was stored with, or the old registration stays behind.
 */
#include "SFNode.h"

#include <new>

#include "VbDict.h"
#include "ZpNode.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeData.h"
#include "ZpRouteList.h"

SFNode::~SFNode() { SFNode::destroy(nullptr); }

void SFNode::destroy(ZpNodeAuditor* auditor) {
  ZpNode* const node = node_;
  // Cleared before the release, so code that runs while the node goes away finds the field already
  // empty.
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
  // Storing the same node again changes nothing: no second reference is counted, and a different
  // holder is not registered.
  if (node == slot) return;
  ZpNode* const old = slot;
  if (node != nullptr) {
    node->ref();
    if (holder != nullptr) node->addAuditor(holder);
  }
  slot = node;
  if (old != nullptr) releaseNode(old, holder);
}

void SFNode::releaseNode(ZpNode* node, ZpNodeAuditor* holder) {
  if (holder != nullptr) node->removeAuditor(holder);
  node->unref();
}

void SFNode::cloneValue(ZpField const* source, ZpNodeAuditor* auditor, VbDict*& clones,
                        ZpSceneManager* sceneManager) {
  if (!checkSource(source)) return;
  ZpNode* const node = static_cast<SFNode const*>(source)->node_;
  if (node == nullptr) {
    storeNode(node_, nullptr, auditor);
    return;
  }
  // The dictionary is passed by reference, so one made here goes back to the caller and serves
  // later fields too.
  if (clones == nullptr) clones = new VbDict(251);
  void* found = nullptr;
  ZpNode* const copy = clones->find(node, found) ? static_cast<ZpNode*>(found) : node->cloneNode(clones, sceneManager);
  storeNode(node_, copy, auditor);
}

void SFNode::pullValues(ZpNodeData* data, short index) { getValue(data, index); }

void SFNode::setValue(ZpNodeData* data, short index, ZpNode* node) {
  storeNode(node_, node, data != nullptr ? data->getNode() : nullptr);
  setSFValue(data, index);
}

void SFNode::setJavaValue(ZpNodeData* data, short index, ZpNode* node) {
  ZpNode* const owner = data != nullptr ? data->getNode() : nullptr;
  if (owner != nullptr) {
    ZpNodeAtWork const atWork(owner);
    owner->eventInAboutToChange(index);
    // An answer of 0 ends the call with the old node still stored and nothing pushed; without an
    // owner there is nobody to ask.
    if (owner->eventInChanged(index) == 0) return;
  }
  storeNode(node_, node, owner);
  setSFValue(data, index);
}

ZpNode* SFNode::getValue(ZpNodeData* data, short index) {
  ZpField* const current = pullFromRoutes(data, index);
  // Only another field of the same type is taken over; otherwise node_ already holds the answer.
  if (current != this && current != nullptr && current->getType() == getType()) {
    storeNode(node_, static_cast<SFNode*>(current)->node_, data->getNode());
    if (ZpRouteList* const list = routesFor(data, index)) list->setEvaluateFrom(index, ZpRouteList::kSet);
  }
  return node_;
}

ZpField* SFNode::constructAt(void* place) const { return ::new (place) SFNode; }
