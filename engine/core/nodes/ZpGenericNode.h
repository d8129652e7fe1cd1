#pragma once

#include "ZpNode.h"

// The node made for a type whose native library has no factory: it keeps its fields
// (so it is written and routed like any node) and does nothing else.
class ZpGenericNode : public ZpNode {
public:
  static const ZptGUID typeGUID;

  ZpGenericNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);

  ZptGUID const* getTypeId() const override { return &typeGUID; }
  // Answers the node itself without building its children; a reference loop back to
  // a node being built that closes below it goes to the scene's loop timer.
  ZpNode* buildTraverse(ZpSceneManager* sceneManager, ZpFetchVrml* load) override;
};

// A generic node on data, its unspecified fields given the prototype's defaults. The
// prototype keeps its uninitialised type, so type tests on the node answer 0.
ZpNode* createZpGenericNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
