#pragma once

#include "MField.h"

class ZpNode;

// A list of node references. Every stored node carries one counted reference and
// one holder entry per position it occupies: a node stored twice is referenced and
// audited twice.
class MFNode : public MField {
public:
  MFNode() = default;
  // Drops the references without removing a holder: a list whose nodes were stored
  // with a holder is emptied with destroy(holder) first.
  ~MFNode() override;

  // Releases every node, last to first (holder `auditor`), and frees the buffer.
  void destroy(ZpNodeAuditor* auditor) override;
  Type getType() const override { return ZpField::MFNode; }
  size_t size() const override { return sizeof(MFNode); }
  size_t elementSize() const override { return sizeof(ZpNode*); }
  // Nodes are not read from text tokens.
  void setLocalValue(VbString const& token, int index) override;
  // Shares the source's nodes, each stored with `auditor` as holder.
  void copyValue(ZpField const* source, ZpNodeAuditor* auditor) override;
  // Releases the nodes at n and above first (holder `auditor`).
  void setLocalNum(int n, ZpNodeAuditor* auditor) override;
  // Node pointers are never copied as bare bytes: this is copyValue without a holder.
  void genericCopyValue(ZpField const* source) override;
  int write1Value(FILE* file, int i, int indent, int step) const override;
  // The same nodes in the same order, by identity.
  bool isEqual(ZpField const* other) const override;
  // Stores a copy of each of the source's nodes (one copy per node per clones
  // dictionary, made on first need); null elements stay null.
  void cloneValue(ZpField const* source, ZpNodeAuditor* auditor, VbDict*& clones,
                  ZpSceneManager* sceneManager) override;
  // Any state: the current nodes are taken over (getValues).
  void pullValues(ZpNodeData* data, short index) override;

  // The event side (see ZpField); the owning node is the holder of what is stored.
  //
  // The current nodes from first on, and their count. Nodes that live in a route source
  // are first taken over into this list. Null when first is not below the count.
  ZpNode* const* getValues(ZpNodeData* data, short index, int32_t first, int32_t* count);
  // Node i of the current value; null (refused, logged) beyond the count.
  ZpNode* get1Value(ZpNodeData* data, short index, int i);
  void set1Value(ZpNodeData* data, short index, int i, ZpNode* node);
  // From a script or an authoring client: stored first (activated when the owning node
  // is in the active scene graph and has no routes), pushed only when the node accepts.
  void set1JavaValue(ZpNodeData* data, short index, int i, ZpNode* node);
  void setAllValues(ZpNodeData* data, short index, int n, ZpNode* const* nodes);
  void setAllJavaValues(ZpNodeData* data, short index, int n, ZpNode* const* nodes);
  // Stores n nodes at first .. first + n - 1 with the owning node as holder; no event.
  void setLocalValues(ZpNodeData* data, int first, int n, ZpNode* const* nodes);

  // Null for an empty list.
  ZpNode* const* getLocalValues() const { return data(); }
  // The caller passes i below getNum().
  ZpNode* get1LocalValue(int i) const { return data()[i]; }
  // Grows to i + 1 and stores node at i with `auditor` as holder; no event.
  void set1LocalValue(int i, ZpNode* node, ZpNodeAuditor* auditor);
  // Stores n nodes at first .. first + n - 1 with `auditor` as holder; no event.
  void setLocalValues(int first, int n, ZpNode* const* nodes, ZpNodeAuditor* auditor);
  // Removes the first position holding node (later elements move down one place)
  // and releases it; answers whether it was found.
  bool removeFirst(ZpNode* node, ZpNodeAuditor* auditor);

protected:
  void constructElement(void* place) override;
  void copyElements(MField const& source, int n, ZpNodeAuditor* holder) override;
  // The list becomes the n nodes.
  void replace(int n, ZpNode* const* nodes, ZpNodeAuditor* holder);
  ZpField* constructAt(void* place) const override;

  ZpNode** data() const { return static_cast<ZpNode**>(elements()); }
};
