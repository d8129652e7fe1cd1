#pragma once

#include <cstdint>

#include "VbRefList.h"
#include "ZpDeferredCall.h"

class ZpFetchVrml;
class ZpNode;
class ZpSceneManager;

// The end of a createVrmlFromURL: once the load has built its top-level nodes, they are
// sent to an MFNode eventIn of a node on the transaction thread. The target node is held
// by reference while the load runs, so a client that lets go of it meanwhile cannot leave
// the completion writing into a freed node.
//
// The scene manager keeps every completion it made and deletes those still waiting when it
// goes; a completion that has run deletes itself.
class ZpCreateVrmlCompletion : public ZpDeferredCall {
public:
  // fieldIndex must name an MFNode eventIn or exposedField of node.
  ZpCreateVrmlCompletion(ZpSceneManager* sceneManager, ZpNode* node, unsigned short fieldIndex);
  ~ZpCreateVrmlCompletion() override;

  // The nodes to send, in order; each is held until delivered.
  void setNodes(ZpNode* const* nodes, int32_t count);
  // The load whose top-level nodes are sent once it has built them; owned from now on.
  void setLoad(ZpFetchVrml* load);
  // Initialises the nodes and sends them (transaction thread); 0x20000000.
  uint32_t deliver();

  ZpNode* getNode() const { return node_; }
  unsigned short getFieldIndex() const { return fieldIndex_; }
  int32_t getNodeCount() const { return nodes_.getLength(); }

protected:
  // Takes the nodes of the load it is given (when it has one), delivers, then deletes
  // itself.
  uint32_t run(void* data) override;

private:
  ZpSceneManager* sceneManager_;
  ZpNode* node_;
  unsigned short fieldIndex_;
  VbRefList nodes_;
  ZpFetchVrml* load_ = nullptr;
};
