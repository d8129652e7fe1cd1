#pragma once

#include <cstdint>
#include <vector>

#include "ZpNodeAuditor.h"

class ZjsLanguage;
class ZpNode;

// The nodes a script's heap refers to, held as one holder the engine can see: a held node
// reaches the scene root through the Script, and the loop timer can make the script let go
// of a node that only a reference loop keeps alive.
class ZjsNodeHolder : public ZpNodeAuditor {
public:
  explicit ZjsNodeHolder(ZjsLanguage* language) : language_(language) {}
  ~ZjsNodeHolder() override;

  // Takes a reference to node, once per call.
  void hold(ZpNode* node);
  // Lets go of every node.
  void releaseAll();

  uint32_t isPending() const override { return 0; }
  uint32_t isProtoNode() const override { return 0; }
  uint32_t isNode() const override { return 0; }
  // The script renders nothing: a held node's change concerns no one above it.
  void nodeChanged(uint32_t, ZpNode*) override {}
  int getNumFields() const override { return 0; }
  ZpField* getField(unsigned short) override { return nullptr; }
  uint32_t findRoot(ZpNode* root) override;
  // The script's objects for node stop working; its reference goes.
  void deleteAuditorRef(ZpNode* node) override;

private:
  ZjsLanguage* language_;
  std::vector<ZpNode*> held_;
};
