#include "ZpUnbuiltNode.h"

#include <utility>
#include <vector>

#include "MFNode.h"
#include "SFNode.h"
#include "ZpFetchVrml.h"
#include "ZpNodeChildren.h"
#include "ZpProtoNode.h"
#include "ZpVProto.h"

const ZptGUID ZpUnbuiltNode::typeGUID{0x5a4e0002, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x55, 0x6e, 0x62, 0x74};

ZpUnbuiltNode::ZpUnbuiltNode(ZpVProto* proto, ZpSceneManager* sceneManager)
    : ZpNode(nullptr, proto, sceneManager, 0) {
  setPending(1);
}

ZpUnbuiltNode::~ZpUnbuiltNode() {
  // A placeholder may be waiting for its type's definition; the stream must not build it.
  if (ZpVProto* proto = getProto()) proto->forgetWaitingNode(this);
}

ZpUnbuiltNode* createZpUnbuiltNode(ZpVProto* proto, ZpSceneManager* sceneManager) {
  return new ZpUnbuiltNode(proto, sceneManager);
}

void ZpUnbuiltNode::activateTraverse(uint32_t on) { activations_ += on != 0 ? 1 : -1; }

void ZpUnbuiltNode::replaceIn(ZpNodeAuditor* holder, ZpNodeAuditor* target, ZpNode* built) {
  int const fields = target->getNumFields();
  for (int i = 0; i < fields; ++i) {
    ZpField* field = target->getField(static_cast<unsigned short>(i));
    if (field == nullptr) continue;
    if (field->getType() == ZpField::SFNode) {
      auto* single = static_cast<SFNode*>(field);
      if (single->getLocalValue() != this) continue;
      // The placeholder goes with the holder that registered it.
      removeAuditor(holder);
      addAuditor(target);
      single->setLocalValue(built, target);
    } else if (field->getType() == ZpField::MFNode) {
      auto* list = static_cast<MFNode*>(field);
      for (int j = 0; j < list->getNum(); ++j) {
        if (list->get1LocalValue(j) != this) continue;
        removeAuditor(holder);
        addAuditor(target);
        list->set1LocalValue(j, built, target);
        break;
      }
    }
  }
}

ZpNode* ZpUnbuiltNode::buildTraverse(ZpSceneManager* sceneManager, ZpFetchVrml* load) {
  if (isBuilding()) return this;
  setBuilding(1);
  ZpVProto* const proto = getProto();
  ZpNode* const node = proto != nullptr ? proto->instantiate(getNodeData(), sceneManager, load) : nullptr;
  if (node == nullptr) {
    convertAuditors();
    setBuilding(0);
    return this;
  }

  // Replacing this placeholder everywhere drops the references that keep it alive.
  ref();
  built_ = node;
  node->setOrigin(getOriginFile(), getOriginLine());
  node->setDefName(defName_);
  int const count = getNumAuditors();
  std::vector<ZpNodeAuditor*> holders;
  holders.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) holders.push_back(getAuditor(i));
  for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
    ZpNodeAuditor* const holder = *it;
    if (holder == nullptr) continue;
    ZpNodeAuditor* target = holder;
    if (holder->isNode() && holder->isPending()) {
      if (ZpNode* builtHolder = static_cast<ZpNode*>(holder)->getBuiltNode()) target = builtHolder;
    }
    replaceIn(holder, target, node);
    // A PROTO instance holds its implementation nodes in a list of its own.
    if (target->isProtoNode()) static_cast<ZpProtoNode*>(target)->replaceImplementationNode(this, node);
  }
  // The nodes of the block registered this placeholder as their holder. They list the
  // real node from here on: the placeholder is gone once built, and a holder list that
  // still named it would be read after it is freed (a node holding its own ancestor,
  // or a child the real node's class does not build).
  forEachChildNode(node->getNodeData(), [](ZpNode* child) { child->convertAuditors(); });
  node->setPending(0);
  ZpNode* const result = node->buildTraverse(sceneManager, load);
  setBuilding(0);
  clearNodeData();
  if (result != nullptr) result->preload(load);
  // A placeholder that waited for its type's definition was counted by its load.
  if (ZpFetchVrml* waitedFor = std::exchange(load_, nullptr)) waitedFor->pendingLoadDone();
  unref();
  return result;
}
