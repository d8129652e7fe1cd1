/*
 * Keeps a list of node pointers in which each filled slot owns one reference and, when an auditor
 * is given, lists it as a holder of the node. Storing and releasing go through SFNode's static
 * helpers, so both field kinds count alike. Shrinking, removal and destruction take slots out of
 * the list first and release the nodes last, because a release can delete a node.
 */
#include "MFNode.h"

#include <cstring>
#include <new>
#include <vector>

#include "SFNode.h"
#include "ZpNode.h"

// No auditor is known here, so references are dropped but holders stay listed; an owner that
// stored nodes with an auditor must call destroy with it first.
MFNode::~MFNode() { MFNode::destroy(nullptr); }

void MFNode::destroy(ZpNodeAuditor* auditor) {
  // The list is emptied before any node goes, so a node freed here never sees a
  // half-released list.
  int const count = getNum();
  Header* const buffer = releaseBuffer();
  if (buffer == nullptr) return;
  auto* const nodes = reinterpret_cast<ZpNode**>(reinterpret_cast<char*>(buffer) + headerSize);
  for (int i = count - 1; i >= 0; --i) {
    if (nodes[i] != nullptr) ::SFNode::releaseNode(nodes[i], auditor);
  }
  freeBuffer(buffer);
}

void MFNode::setLocalValue(VbString const&, int) {}

// storeNode releases whatever the slot held before, so a new slot must start as null.
void MFNode::constructElement(void* place) { *static_cast<ZpNode**>(place) = nullptr; }

ZpField* MFNode::constructAt(void* place) const { return ::new (place) MFNode; }

void MFNode::setLocalNum(int n, ZpNodeAuditor* auditor) {
  if (n < 0) n = 0;
  // Cutting 5 nodes to 3 collects and nulls slots 4 and 3, shrinks the list, and only then
  // releases those two nodes.
  std::vector<ZpNode*> released;
  for (int i = getNum() - 1; i >= n; --i) {
    ZpNode*& slot = data()[i];
    if (slot != nullptr) released.push_back(slot);
    slot = nullptr;
  }
  MField::setLocalNum(n, auditor);
  for (ZpNode* node : released) ::SFNode::releaseNode(node, auditor);
}

void MFNode::copyValue(ZpField const* source, ZpNodeAuditor* auditor) {
  if (!checkSource(source) || source == this) return;
  auto const* list = static_cast<MFNode const*>(source);
  int const n = list->getNum();
  setLocalNum(n, auditor);
  // The count differs when the list could not be resized; storing n nodes could then run past its
  // end.
  if (getNum() != n) return;
  for (int i = 0; i < n; ++i) ::SFNode::storeNode(data()[i], list->data()[i], auditor);
}

void MFNode::genericCopyValue(ZpField const* source) { copyValue(source, nullptr); }

int MFNode::write1Value(FILE* file, int i, int indent, int step) const {
  if (i < 0 || i >= getNum()) return 0;
  return ::SFNode::write1Value(file, data()[i], indent, step);
}

bool MFNode::isEqual(ZpField const* other) const {
  if (other == nullptr || other->getType() != getType()) return false;
  auto const* list = static_cast<MFNode const*>(other);
  int const n = getNum();
  // Compares pointers, so two separate nodes with the same content count as different.
  return list->getNum() == n && (n == 0 || std::memcmp(data(), list->data(), static_cast<size_t>(n) * sizeof(ZpNode*)) == 0);
}

void MFNode::set1LocalValue(int i, ZpNode* node, ZpNodeAuditor* auditor) {
  if (ensureSpaceFor(i)) ::SFNode::storeNode(data()[i], node, auditor);
}

void MFNode::setLocalValues(int first, int n, ZpNode* const* nodes, ZpNodeAuditor* auditor) {
  if (n <= 0) return;
  if (first < 0 || nodes == nullptr || n > INT32_MAX - first) {
    refusePosition(first);
    return;
  }
  // Nodes taken from this very list must survive the growth that may move it.
  std::vector<ZpNode*> const copy(nodes, nodes + n);
  if (!ensureSpace(first + n)) return;
  for (int i = 0; i < n; ++i) ::SFNode::storeNode(data()[first + i], copy[static_cast<size_t>(i)], auditor);
}

bool MFNode::removeFirst(ZpNode* node, ZpNodeAuditor* auditor) {
  int const count = getNum();
  for (int p = 0; p < count; ++p) {
    if (data()[p] != node) continue;
    // With 4 nodes and p = 1, two pointers move down over the gap. The removed slot's reference is
    // released below, after the count is right; a null node just takes out the first empty slot.
    std::memmove(data() + p, data() + p + 1, static_cast<size_t>(count - p - 1) * sizeof(ZpNode*));
    setCount(count - 1);
    if (node != nullptr) ::SFNode::releaseNode(node, auditor);
    return true;
  }
  return false;
}
