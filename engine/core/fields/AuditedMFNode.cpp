/*
 * Forwards list operations to MFNode with this object as the holder and ignores the holder
 * argument, so a node is released under the same holder it was stored with. Change notices have no
 * effect here, and a root search answers 0.
 */
#include "AuditedMFNode.h"

#include <new>

// Has to empty the list here: ~MFNode would release the nodes with a null holder. After this call
// it finds no buffer and does nothing.
AuditedMFNode::~AuditedMFNode() { MFNode::destroy(this); }

void AuditedMFNode::destroy(ZpNodeAuditor*) { MFNode::destroy(this); }

void AuditedMFNode::copyValue(ZpField const* source, ZpNodeAuditor*) { MFNode::copyValue(source, this); }

void AuditedMFNode::cloneValue(ZpField const* source, ZpNodeAuditor*, VbDict*& clones, ZpSceneManager* sceneManager) {
  MFNode::cloneValue(source, this, clones, sceneManager);
}

void AuditedMFNode::setLocalNum(int n, ZpNodeAuditor*) { MFNode::setLocalNum(n, this); }

void AuditedMFNode::set1LocalValue(int i, ZpNode* node) { MFNode::set1LocalValue(i, node, this); }

void AuditedMFNode::set1LocalValue(int i, ZpNode* node, ZpNodeAuditor*) { MFNode::set1LocalValue(i, node, this); }

void AuditedMFNode::setLocalValues(int first, int n, ZpNode* const* nodes) {
  MFNode::setLocalValues(first, n, nodes, this);
}

void AuditedMFNode::setLocalValues(int first, int n, ZpNode* const* nodes, ZpNodeAuditor*) {
  MFNode::setLocalValues(first, n, nodes, this);
}

// getNum() is one past the last position, so the list grows by one; a null node takes up a
// position too.
void AuditedMFNode::append(ZpNode* node) { MFNode::set1LocalValue(getNum(), node, this); }

void AuditedMFNode::nodeChanged(uint32_t, ZpNode*) {}

ZpField* AuditedMFNode::getField(unsigned short index) { return index == 0 ? this : nullptr; }

uint32_t AuditedMFNode::findRoot(ZpNode*) { return 0; }

void AuditedMFNode::deleteAuditorRef(ZpNode* node) { removeFirst(node, this); }

ZpField* AuditedMFNode::constructAt(void* place) const { return ::new (place) AuditedMFNode; }
