/*
 * Keeps a list of counted node references, stored and released through SFNode's storeNode and
 * releaseNode under a holder that must be the same both times. The local methods change the list
 * alone. The event methods use the owning node as holder; those that change one element first take
 * over a value living in a route source, then pass the change on through setSFValue or
 * acceptAndPush. Removals take nodes out of the list before releasing them, because a release can
 * free a node.
 */
#include "MFNode.h"

#include <cstring>
#include <new>
#include <vector>

#include "SFNode.h"
#include "VbDict.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpRouteList.h"

MFNode::~MFNode() { MFNode::destroy(nullptr); }

void MFNode::destroy(ZpNodeAuditor* auditor) {
  // The list is emptied before any node goes, so a node freed here never sees a
  // half-released list.
  int const count = getNum();
  Header* const buffer = releaseBuffer();
  if (buffer == nullptr) return;
  // data() is of no use here, since buffer_ is already null; the elements start headerSize bytes
  // into the detached block.
  auto* const nodes = reinterpret_cast<ZpNode**>(reinterpret_cast<char*>(buffer) + headerSize);
  for (int i = count - 1; i >= 0; --i) {
    if (nodes[i] != nullptr) ::SFNode::releaseNode(nodes[i], auditor);
  }
  freeBuffer(buffer);
}

void MFNode::setLocalValue(VbString const&, int) {}

void MFNode::constructElement(void* place) { *static_cast<ZpNode**>(place) = nullptr; }

ZpField* MFNode::constructAt(void* place) const { return ::new (place) MFNode; }

void MFNode::setLocalNum(int n, ZpNodeAuditor* auditor) {
  if (n < 0) n = 0;
  std::vector<ZpNode*> released;
  for (int i = getNum() - 1; i >= n; --i) {
    ZpNode*& slot = data()[i];
    if (slot != nullptr) released.push_back(slot);
    // Slots are nulled because a length of 0 leads through ensureSpace(0) to destroy(nullptr),
    // which would release the same nodes a second time.
    slot = nullptr;
  }
  MField::setLocalNum(n, auditor);
  // Released once the list has its new length, last position first, as in destroy.
  for (ZpNode* node : released) ::SFNode::releaseNode(node, auditor);
}

void MFNode::copyValue(ZpField const* source, ZpNodeAuditor* auditor) {
  if (!checkSource(source) || source == this) return;
  auto const* list = static_cast<MFNode const*>(source);
  int const n = list->getNum();
  setLocalNum(n, auditor);
  // A refused growth leaves the list at its old length with its old nodes.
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
  // The n == 0 test keeps memcmp away from the null data() of an empty list.
  return list->getNum() == n && (n == 0 || std::memcmp(data(), list->data(), static_cast<size_t>(n) * sizeof(ZpNode*)) == 0);
}

void MFNode::set1LocalValue(int i, ZpNode* node, ZpNodeAuditor* auditor) {
  // Makes room by doubling, so a list filled one node at a time is not moved on each growth;
  // ensureSpaceFor then raises the count and reports a refusal.
  reserveFor(i);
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
  // Positions between the old end and first become null: storing one node at 4 in a list of 2
  // leaves 2 and 3 null and the count at 5.
  if (!ensureSpace(first + n)) return;
  for (int i = 0; i < n; ++i) ::SFNode::storeNode(data()[first + i], copy[static_cast<size_t>(i)], auditor);
}

bool MFNode::removeFirst(ZpNode* node, ZpNodeAuditor* auditor) {
  int const count = getNum();
  for (int p = 0; p < count; ++p) {
    if (data()[p] != node) continue;
    // With 5 nodes and a match at position 1, the 3 pointers at 2 to 4 move to 1 to 3 and the
    // count becomes 4. The moved nodes keep their references, so just the removed one is released.
    std::memmove(data() + p, data() + p + 1, static_cast<size_t>(count - p - 1) * sizeof(ZpNode*));
    setCount(count - 1);
    if (node != nullptr) ::SFNode::releaseNode(node, auditor);
    return true;
  }
  return false;
}

void MFNode::cloneValue(ZpField const* source, ZpNodeAuditor* auditor, VbDict*& clones, ZpSceneManager* sceneManager) {
  if (!checkSource(source) || source == this) return;
  auto const* list = static_cast<MFNode const*>(source);
  int const n = list->getNum();
  setLocalNum(n, auditor);
  if (getNum() != n) return;
  for (int i = 0; i < n; ++i) {
    ZpNode* const node = list->data()[i];
    if (node == nullptr) continue;
    // Made at the first non-null node and handed back through the reference, so later fields
    // cloned with it share the copies; it is not deleted here.
    if (clones == nullptr) clones = new VbDict(251);
    void* found = nullptr;
    // The dictionary is asked first, so a node that was already copied gives the same copy again
    // and shared nodes stay shared in the clone.
    ZpNode* const copy = clones->find(node, found) ? static_cast<ZpNode*>(found) : node->cloneNode(clones, sceneManager);
    ::SFNode::storeNode(data()[i], copy, auditor);
  }
}

void MFNode::copyElements(MField const& source, int n, ZpNodeAuditor* holder) {
  auto const& list = static_cast<MFNode const&>(source);
  setLocalValues(0, n, list.data(), holder);
}

void MFNode::setLocalValues(ZpNodeData* nodeData, int first, int n, ZpNode* const* nodes) {
  setLocalValues(first, n, nodes, nodeData != nullptr ? nodeData->getNode() : nullptr);
}

ZpNode* const* MFNode::getValues(ZpNodeData* nodeData, short index, int32_t first, int32_t* count) {
  MField& current = currentList(nodeData, index);
  // A list other than this one comes back just when nodeData is set, so nodeData needs no null
  // test in this branch.
  if (&current != this) {
    copyValue(&current, nodeData->getNode());
    if (ZpRouteList* const list = routesFor(nodeData, index)) list->setEvaluateFrom(index, ZpRouteList::kSet);
  }
  // The count is reported even when first is out of range and the answer is null.
  if (count != nullptr) *count = getNum();
  if (first < 0 || first >= getNum()) return nullptr;
  return data() + first;
}

ZpNode* MFNode::get1Value(ZpNodeData* nodeData, short index, int i) {
  if (ZpNode* const* node = getValues(nodeData, index, i, nullptr)) return *node;
  refusePosition(i);
  return nullptr;
}

void MFNode::pullValues(ZpNodeData* nodeData, short index) { getValues(nodeData, index, 0, nullptr); }

void MFNode::set1Value(ZpNodeData* nodeData, short index, int i, ZpNode* node) {
  ZpNode* const owner = nodeData != nullptr ? nodeData->getNode() : nullptr;
  bool const routed = hasRoutes(nodeData, index);
  // The other elements must be those of the current value, so they are fetched from the source
  // before element i is overwritten.
  if (routed) takeOverSource(nodeData, index);
  set1LocalValue(i, node, owner);
  if (routed) setSFValue(nodeData, index);
}

void MFNode::set1JavaValue(ZpNodeData* nodeData, short index, int i, ZpNode* node) {
  ZpNode* const owner = nodeData != nullptr ? nodeData->getNode() : nullptr;
  aboutToChange(nodeData, index);
  if (!hasRoutes(nodeData, index)) {
    // Activation comes before the store, while the node is not yet in the list.
    if (node != nullptr && owner != nullptr && owner->isInActiveSceneGraph()) node->activateTraverse(1);
    set1LocalValue(i, node, owner);
    askNode(nodeData, index);
    return;
  }
  takeOverSource(nodeData, index);
  set1LocalValue(i, node, owner);
  acceptAndPush(nodeData, index);
}

void MFNode::replace(int n, ZpNode* const* nodes, ZpNodeAuditor* holder) {
  if (n > 0 && nodes != nullptr) {
    // The new nodes are stored before the surplus ones are released. Replacing 5 nodes by 2 stores
    // positions 0 and 1, then setLocalNum releases 2 to 4. With null nodes this step is skipped
    // and just the length is set.
    setLocalValues(0, n, nodes, holder);
    if (getNum() < n) return;  // refused growth, logged
  }
  setLocalNum(n, holder);
}

void MFNode::setAllValues(ZpNodeData* nodeData, short index, int n, ZpNode* const* nodes) {
  replace(n, nodes, nodeData != nullptr ? nodeData->getNode() : nullptr);
  setSFValue(nodeData, index);
}

void MFNode::setAllJavaValues(ZpNodeData* nodeData, short index, int n, ZpNode* const* nodes) {
  aboutToChange(nodeData, index);
  replace(n, nodes, nodeData != nullptr ? nodeData->getNode() : nullptr);
  // No takeOverSource is needed, as the whole list has been replaced. With routes the node is
  // asked inside acceptAndPush, so it is asked once on either path.
  if (hasRoutes(nodeData, index)) acceptAndPush(nodeData, index);
  else askNode(nodeData, index);
}
