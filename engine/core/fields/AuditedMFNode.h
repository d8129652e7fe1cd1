#pragma once

#include "MFNode.h"
#include "ZpNodeAuditor.h"

// A node list that is its own holder (prototype bodies, the loop timer's list,
// snapshot and pending child lists, temporary holders). Every store registers this
// object on the node, whatever holder a caller passes, and destruction releases
// every node.
class AuditedMFNode : public MFNode, public ZpNodeAuditor {
public:
  AuditedMFNode() = default;
  ~AuditedMFNode() override;

  void destroy(ZpNodeAuditor* auditor) override;
  size_t size() const override { return sizeof(AuditedMFNode); }
  void copyValue(ZpField const* source, ZpNodeAuditor* auditor) override;
  void cloneValue(ZpField const* source, ZpNodeAuditor* auditor, VbDict*& clones,
                  ZpSceneManager* sceneManager) override;
  void setLocalNum(int n, ZpNodeAuditor* auditor) override;
  void set1LocalValue(int i, ZpNode* node);
  void set1LocalValue(int i, ZpNode* node, ZpNodeAuditor* auditor);
  void setLocalValues(int first, int n, ZpNode* const* nodes);
  void setLocalValues(int first, int n, ZpNode* const* nodes, ZpNodeAuditor* auditor);
  // Appends node at the end of the list.
  void append(ZpNode* node);

  uint32_t isPending() const override { return 0; }
  uint32_t isProtoNode() const override { return 0; }
  uint32_t isNode() const override { return 0; }
  void nodeChanged(uint32_t change, ZpNode* node) override;
  int getNumFields() const override { return 1; }
  ZpField* getField(unsigned short index) override;
  uint32_t findRoot(ZpNode* root) override;
  // Removes the first occurrence of node only.
  void deleteAuditorRef(ZpNode* node) override;

protected:
  ZpField* constructAt(void* place) const override;
};
