#pragma once

#include "ZpField.h"

class ZpNode;

// A field holding one node reference (or null). The reference is counted, and the
// holder given with each store is registered in the node's holder list.
class SFNode : public ZpField {
public:
  SFNode() = default;
  // Drops the reference without removing a holder: a field whose node was stored
  // with a holder is emptied with destroy(holder) first.
  ~SFNode() override;

  // Releases the node (holder `auditor` removed when not null) and leaves null.
  void destroy(ZpNodeAuditor* auditor) override;
  Type getType() const override { return ZpField::SFNode; }
  size_t size() const override { return sizeof(SFNode); }
  // Nodes are not read from text tokens; the parser stores them directly.
  void setLocalValue(VbString const& token, int index) override;
  // Stores node with `auditor` as its holder; no event.
  void setLocalValue(ZpNode* node, ZpNodeAuditor* auditor);
  ZpNode* getLocalValue() const { return node_; }
  // Shares the source's node (not a copy of it).
  void copyValue(ZpField const* source, ZpNodeAuditor* auditor) override;
  int writeValue(FILE* file, int indent, int step) const override;
  // The same node, by identity.
  bool isEqual(ZpField const* other) const override;
  // Stores a copy of the source's node (one copy per node per clones dictionary, made
  // on first need), or null.
  void cloneValue(ZpField const* source, ZpNodeAuditor* auditor, VbDict*& clones,
                  ZpSceneManager* sceneManager) override;
  void pullValues(ZpNodeData* data, short index) override;

  // The event side (see ZpField); the owning node is the holder of what is stored.
  //
  // Stores node and pushes.
  void setValue(ZpNodeData* data, short index, ZpNode* node);
  // A node from a script or an authoring client: the owning node is asked first, and
  // nothing is stored when it refuses.
  void setJavaValue(ZpNodeData* data, short index, ZpNode* node);
  // The current node, taken over from the route that fired last.
  ZpNode* getValue(ZpNodeData* data, short index);

  // Writes a node's text, or NULL; answers 1000, so that a node ends its list line.
  static int write1Value(FILE* file, ZpNode const* node, int indent, int step);

  // Store with bookkeeping: when node differs from what slot holds, takes a reference
  // to node and registers holder on it, stores it, then releases the old node. The
  // new node is secured first so that replacing a node by one it alone holds (its
  // own child) cannot free the new node on the way.
  static void storeNode(ZpNode*& slot, ZpNode* node, ZpNodeAuditor* holder);
  // Removes holder (when not null) from node's holders and drops one reference.
  static void releaseNode(ZpNode* node, ZpNodeAuditor* holder);

protected:
  ZpField* constructAt(void* place) const override;

  ZpNode* node_ = nullptr;
};
