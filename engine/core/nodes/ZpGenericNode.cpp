#include "ZpGenericNode.h"

#include <span>

#include "ZpLoopFinder.h"
#include "ZpLoopTimer.h"
#include "ZpVProto.h"

const ZptGUID ZpGenericNode::typeGUID{0x5a4e0003, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x47, 0x65, 0x6e, 0x72};

ZpGenericNode::ZpGenericNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager)
    : ZpNode(data, proto, sceneManager, 0) {}

ZpNode* ZpGenericNode::buildTraverse(ZpSceneManager* sceneManager, ZpFetchVrml*) {
  // The build walk finds a reference loop when it comes back to a node it is still
  // building; it never goes below a generic node, so a loop closing there is looked
  // for among the unbuilt nodes and left to the loop timer like any other.
  if (ZpLoopTimer* loops = ZpLoopTimer::of(sceneManager)) {
    ZpNode* const self = this;
    for (ZpLoopFinder::Reference const& loop : ZpLoopFinder::find(std::span(&self, 1))) loops->addNode(loop.node);
  }
  return this;
}

ZpNode* createZpGenericNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  if (data == nullptr || proto == nullptr) return nullptr;
  auto* node = new ZpGenericNode(data, proto, sceneManager);
  // Declared layout: there is no class to move the fields to.
  proto->reorder(data, sceneManager, 0);
  return node;
}
