#pragma once

#include "SFNode.h"
#include "ZpNodeAuditor.h"

// A node field that is its own holder, for whatever holds nodes without being a
// node (DEF names, previous-value slots, temporary holders). Every store registers
// this object on the node, whatever holder a caller passes, and destruction
// releases the node.
class AuditedSFNode : public SFNode, public ZpNodeAuditor {
public:
  AuditedSFNode() = default;
  explicit AuditedSFNode(ZpNode* node);
  ~AuditedSFNode() override;

  void destroy(ZpNodeAuditor* auditor) override;
  size_t size() const override { return sizeof(AuditedSFNode); }
  void setLocalValue(VbString const& token, int index) override;
  void setLocalValue(ZpNode* node);
  void setLocalValue(ZpNode* node, ZpNodeAuditor* auditor);
  void copyValue(ZpField const* source, ZpNodeAuditor* auditor) override;
  void cloneValue(ZpField const* source, ZpNodeAuditor* auditor, VbDict*& clones,
                  ZpSceneManager* sceneManager) override;

  uint32_t isPending() const override { return 0; }
  uint32_t isProtoNode() const override { return 0; }
  uint32_t isNode() const override { return 0; }
  void nodeChanged(uint32_t change, ZpNode* node) override;
  int getNumFields() const override { return 1; }
  ZpField* getField(unsigned short index) override;
  uint32_t findRoot(ZpNode* root) override;
  // The held node is being cut out: release it and hold null.
  void deleteAuditorRef(ZpNode* node) override;

protected:
  ZpField* constructAt(void* place) const override;
};
