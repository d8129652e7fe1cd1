/*
 * Passes this object to SFNode as the holder for each store, copy, clone and release, and ignores
 * the holder argument. Text tokens and change notices have no effect here.
 */
#include "AuditedSFNode.h"

#include <new>

AuditedSFNode::AuditedSFNode(ZpNode* node) { setLocalValue(node); }

// The release happens here because it needs this object as the holder.
AuditedSFNode::~AuditedSFNode() { SFNode::destroy(this); }

void AuditedSFNode::destroy(ZpNodeAuditor*) { SFNode::destroy(this); }

void AuditedSFNode::setLocalValue(VbString const&, int) {}

void AuditedSFNode::setLocalValue(ZpNode* node) { SFNode::setLocalValue(node, this); }

void AuditedSFNode::setLocalValue(ZpNode* node, ZpNodeAuditor*) { SFNode::setLocalValue(node, this); }

void AuditedSFNode::copyValue(ZpField const* source, ZpNodeAuditor*) { SFNode::copyValue(source, this); }

void AuditedSFNode::cloneValue(ZpField const* source, ZpNodeAuditor*, VbDict*& clones, ZpSceneManager* sceneManager) {
  SFNode::cloneValue(source, this, clones, sceneManager);
}

void AuditedSFNode::nodeChanged(uint32_t, ZpNode*) {}

ZpField* AuditedSFNode::getField(unsigned short index) { return index == 0 ? this : nullptr; }

uint32_t AuditedSFNode::findRoot(ZpNode*) { return 0; }

void AuditedSFNode::deleteAuditorRef(ZpNode* node) {
  if (node == nullptr || node != node_) return;
  // The slot is cleared before the release, so code run while the node goes sees an empty field
  // and a later destroy finds nothing to release again.
  node_ = nullptr;
  releaseNode(node, this);
}

ZpField* AuditedSFNode::constructAt(void* place) const { return ::new (place) AuditedSFNode; }
