#include "ZpNode.h"

#include "MFNode.h"
#include "SFNode.h"
#include "VbName.h"
#include "ZpBox3f.h"
#include "ZpLog.h"
#include "ZpLoopTimer.h"
#include "ZpNodeCensus.h"
#include "ZpNodeChildren.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeData.h"
#include "ZpNodeOrigin.h"
#include "ZpSearchSteps.h"
#include "ZpTypeManager.h"
#include "ZpUnbuiltNode.h"
#include "ZpVProto.h"

const ZptGUID ZpNode::typeGUID{0x5a4e0001, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x4e, 0x6f, 0x64, 0x65};

ZpNode::ZpNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long)
    : data_(data), proto_(proto), sceneManager_(sceneManager) {
  if (data_ != nullptr) data_->setNode(this);
  if (proto_ != nullptr) proto_->ref();
  flags_ = static_cast<uint16_t>(flags_ | (ZpNodeCensus::enter(sceneManager) << kCensusShift));
}

ZpNode::~ZpNode() {
  ZpNodeCensus::leave(static_cast<uint8_t>(flags_ >> kCensusShift));
  if (hasFlag(Named)) ZpNodeOrigin::forgetName(this);
  // The block goes before the prototype: its layout is read through the prototype.
  if (data_ != nullptr && data_->getNode() == this) ZpNodeData::destroy(data_);
  data_ = nullptr;
  if (proto_ != nullptr) proto_->unref();
}

ZpType ZpNode::initType(ZpTypeManager* manager, ZptGUID const* guid, ZpType parent) {
  if (manager == nullptr) return ZpType();
  return manager->findOrCreate(parent, guid);
}

ZpType ZpNode::initNodeType(ZpTypeManager* manager) { return initType(manager, &typeGUID, ZpType::badType()); }

void ZpNode::setProto(ZpVProto* proto) {
  if (proto != nullptr) proto->ref();
  ZpVProto* const old = proto_;
  proto_ = proto;
  if (old != nullptr) old->unref();
}

ZpRouteList* ZpNode::getRouteList() const { return data_ != nullptr ? data_->getRouteList() : nullptr; }

void ZpNode::renderTraverse(ZpRenderer*) {}
void ZpNode::preload(ZpFetchVrml*) {}
void ZpNode::initialize(ZpSceneManager*) {}
uint32_t ZpNode::isPendingCheckChild() const { return isPending(); }
ZptGUID const* ZpNode::getTypeId() const { return &typeGUID; }

uint32_t ZpNode::maybeType(ZptGUID const* guid) const {
  ZpTypeManager* const manager = ZpTypeManager::theTypeManager.load(std::memory_order_acquire);
  if (proto_ == nullptr || manager == nullptr) return 0;
  return manager->isA(proto_->getType(), guid);
}

ZpNode* ZpNode::dynamicCast(ZptGUID const* guid) { return maybeType(guid) ? this : nullptr; }

uint32_t ZpNode::eventInChanged(short) {
  // The redraw request joins here with the scene manager.
  tellHolders(eventChange);
  return 1;
}

void ZpNode::eventInAboutToChange(short) {}
void ZpNode::evalContainer(short) {}
void ZpNode::eventOutPulled(short) {}
void ZpNode::extendBBox(ZpBox3f&) {}
ZpBox3f const& ZpNode::getBBox() { return ZpBox3f::emptyBox(); }
void ZpNode::extendColBox(ZpBox3f& box) { extendBBox(box); }
ZpBox3f const& ZpNode::getColBox() { return getBBox(); }
uint32_t ZpNode::getKidType() const { return 0; }
void ZpNode::preRenderTraverse(ZpRenderer*, uint32_t) {}
void ZpNode::postRenderTraverse() {}
void ZpNode::pick(ZpPickManager*) {}
uint32_t ZpNode::isActivePointerSensor() const { return 0; }
uint32_t ZpNode::hasActivePointerSensorChild() const { return 0; }
uint32_t ZpNode::isEnabledPointerSensor() const { return 0; }
uint32_t ZpNode::hasEnabledPointerSensorChild() const { return 0; }
uint32_t ZpNode::isGrabbingEvents() const { return 0; }
void ZpNode::initialBindTraverse(ZpBindingStackMgr*) {}
void ZpNode::handleEvent(ZpEventHandler*) {}
void ZpNode::collide(ZpCollisionManager*) {}
void ZpNode::activateTraverse(uint32_t) {}
uint32_t ZpNode::isInActiveSceneGraph() const { return 0; }
uint32_t ZpNode::getCollisionType() const { return 2; }
void ZpNode::destroyKelCaches() {}

void ZpNode::searchForDefName(ZpSearchMgr* search) {
  // A node may hold one of its ancestors (a Script's SFNode field): go round once.
  if ((walks_ & Searching) != 0) return;
  walks_ |= Searching;
  forEachChildNode(data_, [search](ZpNode* child) {
    child->ref();
    child->searchForDefName(search);
    child->unref();
  });
  walks_ &= static_cast<uint8_t>(~Searching);
}

void ZpNode::setDefName(VbString const& name) {
  if (name.isEmpty()) return;
  ZpNodeOrigin::keepName(this, name);
  setFlag(Named, 1);
}
uint32_t ZpNode::modifyMatrix(ZptMatrix&) { return 0; }
ZpNode* ZpNode::getBuiltNode() const { return nullptr; }

ZpNode* ZpNode::buildChild(ZpNode* child, int32_t position, ZpSceneManager* sceneManager, ZpFetchVrml* load) {
  if (child->isPending()) {
    // The placeholder swaps the real node into this node's field itself and may be
    // gone afterwards; only its answer is used from here on.
    ZpUnbuiltNode::hintPosition(child, position);
    ZpNode* const kept = child->buildTraverse(sceneManager, load);
    if (kept != nullptr) kept->convertAuditors();
    return kept;
  }
  if (child->isBuilding()) {
    // A child still being built is an ancestor of this node: a reference loop. It is not
    // followed again; the scene's loop timer frees it once nothing else reaches it.
    if (ZpLoopTimer* loops = ZpLoopTimer::of(sceneManager)) loops->addNode(child);
  }
  // A node built before lists real holders only: each placeholder that held it moved
  // its entry to its own real node when it was built. Searching its holders again here
  // would cost a node shared by many holders a search per holder.
  return child;
}

ZpNode* ZpNode::buildTraverse(ZpSceneManager* sceneManager, ZpFetchVrml* load) {
  if (!isBuilding() && data_ != nullptr) {
    setBuilding(1);
    for (int i = 0; i < data_->getNumFields(); ++i) {
      ZpField* field = data_->getField(i);
      if (field == nullptr) continue;
      if (field->getType() == ZpField::SFNode) {
        auto* single = static_cast<SFNode*>(field);
        if (ZpNode* child = single->getLocalValue())
          single->setLocalValue(buildChild(child, -1, sceneManager, load), this);
      } else if (field->getType() == ZpField::MFNode) {
        auto* list = static_cast<MFNode*>(field);
        for (int j = 0; j < list->getNum(); ++j) {
          ZpNode* child = list->get1LocalValue(j);
          if (child == nullptr) continue;
          ZpNode* kept = buildChild(child, j, sceneManager, load);
          if (j < list->getNum()) list->set1LocalValue(j, kept, this);
        }
      }
    }
    setBuilding(0);
  }
  convertAuditors();
  return this;
}

void ZpNode::initializeTraverse(ZpSceneManager* sceneManager) {
  if (isInitializing()) return;
  setInitializing(1);
  forEachChildNode(data_, [sceneManager](ZpNode* child) {
    child->ref();
    child->initializeTraverse(sceneManager);
    child->unref();
  });
  ZpNodeAtWork const atWork(this);
  initialize(sceneManager);
}

void ZpNode::write(FILE* file, int indent, int step) const {
  if ((walks_ & Writing) != 0) {
    // VRML has no text for a node inside itself; writing on would never end.
    ZpLog::postWarn(0x80000722u, "%s node refers to itself; the inner reference is written as NULL",
                    proto_ != nullptr ? proto_->getName().getString() : "unnamed");
    std::fputs("NULL", file);
    return;
  }
  walks_ |= Writing;
  if (data_ != nullptr) data_->write(file, indent, step);
  else if (proto_ != nullptr) std::fprintf(file, "%s { }", proto_->getName().getString());
  else std::fputs("NULL", file);
  walks_ &= static_cast<uint8_t>(~Writing);
}

void ZpNode::tellEachHolder(uint32_t change) {
  // Holders form loops as references do (a Script holding its own Transform): pass
  // a change through each node once.
  if ((walks_ & TellingHolders) != 0) return;
  walks_ |= TellingHolders;
  // By index: a holder may drop itself while it hears of the change.
  for (int i = 0; i < getNumAuditors(); ++i) {
    if (ZpNodeAuditor* holder = getAuditor(i)) holder->nodeChanged(change, this);
  }
  walks_ &= static_cast<uint8_t>(~TellingHolders);
}

int ZpNode::getNumFields() const { return data_ != nullptr ? data_->getNumFields() : 0; }

ZpField* ZpNode::getField(unsigned short index) { return data_ != nullptr ? data_->getField(index) : nullptr; }

uint32_t ZpNode::findRoot(ZpNode* root) {
  if (this == root) return 1;
  if (isLoopChasing()) return 0;
  setLoopChasing(1);
  uint32_t found = 0;
  for (int i = 0; i < getNumAuditors() && found == 0; ++i) {
    if (ZpNodeAuditor* holder = getAuditor(i)) found = holder->findRoot(root);
  }
  setLoopChasing(0);
  return found;
}

void ZpNode::deleteAuditorRef(ZpNode* node) {
  if (data_ == nullptr || node == nullptr) return;
  for (int i = 0; i < data_->getNumFields(); ++i) {
    ZpField* field = data_->getField(i);
    if (field == nullptr) continue;
    if (field->getType() == ZpField::SFNode) {
      auto* single = static_cast<SFNode*>(field);
      if (single->getLocalValue() == node) {
        single->setLocalValue(nullptr, this);
        return;
      }
    } else if (field->getType() == ZpField::MFNode) {
      if (static_cast<MFNode*>(field)->removeFirst(node, this)) return;
    }
  }
}

void ZpNode::convertAuditors() {
  // In place, last to first: each entry keeps its place in the order.
  int const count = getNumAuditors();
  ZpSearchSteps::count(static_cast<uint64_t>(count));
  for (int i = count - 1; i >= 0; --i) {
    ZpNodeAuditor* const holder = getAuditor(i);
    if (holder == nullptr || !holder->isNode() || !holder->isPending()) continue;
    if (ZpNode* const built = static_cast<ZpNode*>(holder)->getBuiltNode()) setAuditor(i, built);
  }
}
