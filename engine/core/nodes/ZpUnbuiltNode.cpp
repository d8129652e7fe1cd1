#include "ZpUnbuiltNode.h"

#include "ZpCallDeadline.h"
#include <utility>
#include <vector>

#include "MFNode.h"
#include "SFNode.h"
#include "ZpFetchVrml.h"
#include "ZpFiniteValues.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeData.h"
#include "ZpNodeChildren.h"
#include "ZpProtoNode.h"
#include "ZpSearchSteps.h"
#include "ZpVProto.h"

namespace {
constexpr uint32_t kBeyondFloatWarning = 0x800004f6u;
}  // namespace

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

void ZpUnbuiltNode::addUnusableField(unsigned short index) {
  if (unusable_ == nullptr) unusable_ = std::make_shared<UnusableFields>();
  unusable_->indexes.push_back(index);
}

void ZpUnbuiltNode::tellUnusableFields(ZpNode* built) {
  if (unusable_ == nullptr || std::exchange(unusable_->told, true)) return;
  ZpVProto const* const proto = built->getProto();
  ZpNodeData* const data = built->getNodeData();
  if (proto == nullptr || data == nullptr) return;
  ZpNodeAtWork const atWork(built);
  for (unsigned short const index : unusable_->indexes) {
    ZpField const* const field = data->getField(index);
    ZpFieldDescriptor const* const declared = proto->getFieldDescriptor(index);
    if (field == nullptr || declared == nullptr) continue;
    ZpLog::postWarn(kBeyondFloatWarning, "%s %s holds a number beyond the float range; the default, %s, is used",
                    proto->getName().getString(), declared->name.getString(), ZpFiniteValues::text(*field).c_str());
  }
}

void ZpUnbuiltNode::activateTraverse(uint32_t on) { activations_ += on != 0 ? 1 : -1; }

void ZpUnbuiltNode::hintPosition(ZpNode* node, int32_t position) {
  if (node != nullptr && node->getTypeId() == &typeGUID) static_cast<ZpUnbuiltNode*>(node)->position_ = position;
}

void ZpUnbuiltNode::replaceIn(ZpNodeAuditor* target, ZpNode* built, Search& search) {
  int const fields = target->getNumFields();
  for (int i = 0; i < fields; ++i) {
    ZpField* field = target->getField(static_cast<unsigned short>(i));
    if (field == nullptr) continue;
    if (field->getType() == ZpField::SFNode) {
      auto* single = static_cast<SFNode*>(field);
      if (single->getLocalValue() == this) single->setLocalValue(built, target);
    } else if (field->getType() == ZpField::MFNode) {
      auto* list = static_cast<MFNode*>(field);
      int const count = list->getNum();
      // The place the build came from, else the first place still holding this
      // placeholder: earlier places of a list searched before were replaced already.
      int place = -1;
      if (position_ >= 0 && position_ < count && list->get1LocalValue(position_) == this) {
        place = position_;
        ZpSearchSteps::count(1);
      } else {
        int const from = search.target == target && search.field == field ? search.next : 0;
        for (int j = from; j < count; ++j) {
          if (list->get1LocalValue(j) != this) continue;
          place = j;
          break;
        }
        ZpSearchSteps::count(static_cast<uint64_t>((place >= 0 ? place + 1 : count) - from));
        if (place >= 0) search = Search{target, field, place + 1};
      }
      if (place >= 0) list->set1LocalValue(place, built, target);
    }
  }
}

void ZpUnbuiltNode::replaceFor(ZpNodeAuditor* holder, ZpNode* built, Search& search) {
  if (holder == nullptr) return;
  ZpNodeAuditor* target = holder;
  if (holder->isNode() && holder->isPending()) {
    if (ZpNode* builtHolder = static_cast<ZpNode*>(holder)->getBuiltNode()) target = builtHolder;
  }
  replaceIn(target, built, search);
  // A PROTO instance holds its implementation nodes in a list of its own.
  if (target->isProtoNode()) static_cast<ZpProtoNode*>(target)->replaceImplementationNode(this, built, position_);
}

ZpNode* ZpUnbuiltNode::buildTraverse(ZpSceneManager* sceneManager, ZpFetchVrml* load) {
  // Past the deadline of the script call that asked for the build nothing more is made;
  // the call drops what it built.
  if (isBuilding() || ZpCallDeadline::passed()) return this;
  setBuilding(1);
  ZpVProto* const proto = getProto();
  ZpNode* const node = proto != nullptr ? proto->instantiate(getNodeData(), sceneManager, load) : nullptr;
  if (node == nullptr) {
    convertAuditors();
    setBuilding(0);
    position_ = -1;
    return this;
  }

  // Replacing this placeholder everywhere drops the references that keep it alive.
  ref();
  built_ = node;
  node->setOrigin(getOriginFile(), getOriginLine());
  node->setDefName(defName_);
  tellUnusableFields(node);
  // Every holder gets the real node in this placeholder's place, last to first. The
  // entries are taken out first: the placeholder is gone once built.
  Search search;
  int const count = getNumAuditors();
  if (count == 1) {
    ZpNodeAuditor* const holder = getAuditor(0);
    clearAuditors();
    replaceFor(holder, node, search);
  } else if (count > 1) {
    std::vector<ZpNodeAuditor*> holders(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) holders[static_cast<size_t>(i)] = getAuditor(i);
    clearAuditors();
    for (auto it = holders.rbegin(); it != holders.rend(); ++it) replaceFor(*it, node, search);
  }
  position_ = -1;
  // The nodes of the block registered this placeholder as their holder. They list the
  // real node from here on: the placeholder is gone once built, and a holder list that
  // still named it would be read after it is freed (a node holding its own ancestor,
  // or a child the real node's class does not build).
  forEachChildNode(node->getNodeData(), [this, node](ZpNode* child) { child->replaceAuditor(this, node); });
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
