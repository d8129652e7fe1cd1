/*
 * Draws, picks and collides one geometry under one appearance, and passes activation on to both.
 * Notifications gather bits in changeWord_; applyChanges, run before drawing and colliding, adds
 * the children's own bits, updates the appearance and then the geometry, and clears the word. The
 * cached geometry_ and appearance_ are read again from the fields in nodeChanged. Replacing a
 * child while active takes three steps: eventInAboutToChange saves the old node, eventInChanged
 * schedules a callback, and run deactivates the old node and activates the new one.
 */
#include "ZpShape.h"

#include "AuditedSFNode.h"
#include "SFNode.h"
#include "ZpAppearance.h"
#include "ZpCollisionManager.h"
#include "ZpGenericNode.h"
#include "ZpGeometryNode.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeCast.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpPickManager.h"
#include "ZpProtoNode.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpSceneRedraw.h"
#include "ZpStatus.h"
#include "ZpTextureNode.h"
#include "ZpUnbuiltNode.h"

namespace {

ZpNodeFactoryRegistration const registerShape{"createZpShape", &createZpShape};

constexpr uint32_t kInvalidNodeError = 0xc0000550u;
constexpr uint32_t kScheduleError = 0xc00004fau;
constexpr unsigned char kAfterCascade = 3;

// A node of a type this build has no class for, or an instance whose definition could
// not be had (already reported), is left out without calling it wrong.
bool standsForNothing(ZpNode* node) {
  // A node of no type, or one whose type could not be built (its error was logged then).
  if (node->getTypeId() == &ZpGenericNode::typeGUID || node->getTypeId() == &ZpUnbuiltNode::typeGUID) return true;
  auto* instance = dynamic_cast<ZpProtoNode*>(node);
  // An instance that does have a first node answers false, so a failed cast of it is still
  // reported as an error.
  return instance != nullptr && instance->getFirstNode() == nullptr;
}

}  // namespace

ZpNode* createZpShape(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpShape::create(data, proto, sceneManager);
}

ZpShape::ZpShape(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

ZpShape::~ZpShape() = default;

void ZpShape::initialize(ZpSceneManager*) {
  ZpNodeData* data = getNodeData();
  ZpNode* geometry = get<"geometry">().getValue(data, static_cast<short>(getID<"geometry">()));
  geometry_ = zpNodeCast<ZpGeometryNode>(geometry);
  // The cast leaves geometry_ null for a node of the wrong type, and the shape then draws, picks
  // and collides nothing.
  if (geometry != nullptr && geometry_ == nullptr && !standsForNothing(geometry))
    ZpLog::postError(kInvalidNodeError, "Shape has an invalid geometry node");
  ZpNode* appearance = get<"appearance">().getValue(data, static_cast<short>(getID<"appearance">()));
  appearance_ = zpNodeCast<ZpAppearance>(appearance);
  if (appearance != nullptr && appearance_ == nullptr)
    ZpLog::postError(kInvalidNodeError, "Shape has an invalid appearance node");
  // With every bit set, the first applyChanges brings both children up to date.
  changeWord_ |= kEverything;
}

void ZpShape::readGeometry() {
  geometry_ = zpNodeCast<ZpGeometryNode>(get<"geometry">().getValue(getNodeData(), static_cast<short>(getID<"geometry">())));
}

void ZpShape::readAppearance() {
  appearance_ =
      zpNodeCast<ZpAppearance>(get<"appearance">().getValue(getNodeData(), static_cast<short>(getID<"appearance">())));
}

void ZpShape::applyChanges(ZpRenderer* renderer) {
  // A build or material put off for want of a renderer is still asked for below.
  uint32_t word = changeWord_;
  if (geometry_ != nullptr) word |= geometry_->getChangeWord() & kGeometryBits;
  if (appearance_ != nullptr) word |= appearance_->getChangeWord() & kAppearanceBits;
  if (word == 0) return;
  // Stored in the member because the destroyKelCaches calls below notify back into it through
  // nodeChanged; the later tests therefore read changeWord_ and not the local copy.
  changeWord_ = word;
  if ((word & kLeftScene) != 0 && renderer != nullptr) {
    // Render objects made for another view (a replaced back-end) are dropped; both
    // notify back, so their bits join the word.
    uint32_t const serial = renderer->getViewSerial();
    if (appearance_ != nullptr && appearance_->getViewSerial() != serial) appearance_->destroyKelCaches();
    if (geometry_ != nullptr && geometry_->getViewSerial() != serial) geometry_->destroyKelCaches();
  }
  if ((changeWord_ & kAppearanceBits) != 0 && appearance_ != nullptr) {
    ZpNodeAtWork const atWork(appearance_);
    appearance_->updateRenderState();
  }
  if ((changeWord_ & kGeometryBits) != 0 && geometry_ != nullptr) {
    ZpNodeAtWork const atWork(geometry_);
    geometry_->buildGeometry();
  }
  // Cleared last, so that notifications sent back by the updates themselves do not cause another
  // round at the next draw.
  changeWord_ = 0;
}

void ZpShape::renderTraverse(ZpRenderer* renderer) {
  // Comes before the culling test, so a shape out of view still has its changes applied.
  applyChanges(renderer);
  if (geometry_ == nullptr) return;
  if (geometry_->isCulled(renderer) != 0) return;
  // A shape is put off only outside the transparency pass; inside it the second test fails and the
  // shape is drawn, not deferred again.
  if (appearance_ != nullptr && (renderer->flags & ZpRenderer::kDeferTransparent) != 0 &&
      (renderer->flags & ZpRenderer::kTransparencyPass) == 0 && appearance_->isTransparent() != 0) {
    ZpTextureNode* texture = appearance_->getTextureNode();
    // Non-zero flags mean the alpha values are only 0 or 255, and such a shape is drawn in its
    // turn. Without a texture the transparency comes from the material, so the shape waits.
    if (texture == nullptr || texture->getImageFlags() == 0) {
      renderer->deferTransparentShape(this);
      return;
    }
  }
  renderer->applyAppearance(appearance_);
  ZpNodeAtWork const atWork(geometry_);
  geometry_->renderGeometry(renderer, appearance_);
}

void ZpShape::pick(ZpPickManager* manager) {
  if (geometry_ == nullptr) return;
  ZpNodeAtWork const atWork(geometry_);
  // A collision pick tests the collision box, another pick the visible one. The geometry itself is
  // examined only when its box is hit.
  ZpBox3f const& box = manager->isCollisionPick() != 0 ? geometry_->getColBox() : geometry_->getBBox();
  if (manager->intersect(box) != 0) geometry_->pickGeometry(manager);
}

void ZpShape::collide(ZpCollisionManager* manager) {
  if (geometry_ == nullptr || manager->collisionSwitch == 0) return;
  ZpSceneManager* scene = getSceneMgr();
  // Colliding may come before a draw, so pending changes are applied here too, if need be without
  // a renderer.
  applyChanges(scene != nullptr ? scene->getRenderer() : nullptr);
  // The manager keeps the hit.
  ZpNodeAtWork const atWork(geometry_);
  geometry_->collideGeometry(manager);
}

// A geometry builds itself when first asked for its box: its warnings name it.
ZpBox3f const& ZpShape::getBBox() {
  if (geometry_ == nullptr) return ZpBox3f::emptyBox();
  ZpNodeAtWork const atWork(geometry_);
  return geometry_->getBBox();
}

void ZpShape::extendBBox(ZpBox3f& box) {
  // Without geometry the caller's box is left untouched, not extended by an empty one.
  if (geometry_ != nullptr) box.extend(getBBox());
}

void ZpShape::extendColBox(ZpBox3f& box) {
  if (geometry_ == nullptr) return;
  ZpNodeAtWork const atWork(geometry_);
  box.extend(geometry_->getColBox());
}

void ZpShape::nodeChanged(uint32_t bits, ZpNode* source) {
  // The detailed bits stay in this word; the holders hear only the general event bits passed up at
  // the end.
  changeWord_ |= bits;
  if ((bits & kGeometryBits) != 0) readGeometry();
  if ((bits & kAppearanceBits) != 0) readAppearance();
  // A Shape is of no kind a walk looks for, whatever it holds.
  ZpNode::nodeChanged(eventChange | kindsKept, source);
}

void ZpShape::eventInAboutToChange(short index) {
  // Only a replacement made while active is switched after the cascade; the node held
  // before it is the one to deactivate then.
  if (activeParents_ <= 0) return;
  unsigned short const field = static_cast<unsigned short>(index);
  std::unique_ptr<AuditedSFNode>* holder = nullptr;
  SFNode* current = nullptr;
  if (field == getID<"appearance">()) {
    holder = &previousAppearance_;
    current = &get<"appearance">();
  } else if (field == getID<"geometry">()) {
    holder = &previousGeometry_;
    current = &get<"geometry">();
  } else {
    return;
  }
  // The holder is made at the first replacement while active and kept for later ones. A node
  // already saved is not overwritten: when one cascade goes from A to B to C, A stays saved, and
  // B, which was not activated, is not deactivated.
  if (!*holder) *holder = std::make_unique<AuditedSFNode>();
  // The field still holds the node from before the event.
  if ((*holder)->getLocalValue() == nullptr) (*holder)->setLocalValue(current->getLocalValue());
}

uint32_t ZpShape::eventInChanged(short index) {
  unsigned short const field = static_cast<unsigned short>(index);
  uint32_t bits = 0;
  if (field == getID<"appearance">())
    bits = kAppearanceBits;
  else if (field == getID<"geometry">())
    bits = kGeometryBits;
  else
    return 0;
  if (activeParents_ > 0) {
    // Index 2 would set 1 << 2 = 4. The mask keeps the shift below 32, and run must test with the
    // same one. nodeChanged is left to run as well, after the switch.
    pendingFields_ |= 1u << (field & 31u);
    ZpSceneManager* manager = getSceneMgr();
    if (zpFailed(schedule(manager != nullptr ? manager->getTransactionManager() : nullptr, kAfterCascade))) {
      ZpLog::postError(kScheduleError, "Failed to schedule post-cascade callback!");
      // If the callback cannot be scheduled the switch is made at once, in the middle of the
      // cascade, so that the new node still becomes active.
      run(kAfterCascade);
      return 1;
    }
  } else {
    // Nothing is active here, so there is nothing to switch and the cached pointer is read again
    // directly.
    nodeChanged(bits, this);
  }
  zpRequestRedraw(this);
  return 1;
}

void ZpShape::switchNode(std::unique_ptr<AuditedSFNode>& previous, SFNode& field, short index) {
  ZpNode* const before = previous ? previous->getLocalValue() : nullptr;
  // Kept alive while it is deactivated, after the holder let it go.
  if (before != nullptr) before->ref();
  // An empty holder lets the next replacement save its node and makes activeNode answer from the
  // field again.
  if (previous) previous->setLocalValue(nullptr);
  // The last parent may have left between the event and this call. activateTraverse has then
  // already deactivated the saved node, and the new one must stay inactive.
  if (activeParents_ > 0) {
    // Deactivating comes first, so a field set to the node it already held ends with that node
    // active.
    if (before != nullptr) before->activateTraverse(0);
    if (ZpNode* now = field.getValue(getNodeData(), index)) now->activateTraverse(1);
  }
  if (before != nullptr) before->unref();
}

uint32_t ZpShape::run(unsigned char) {
  uint32_t bits = 0;
  unsigned short const appearance = getID<"appearance">();
  unsigned short const geometry = getID<"geometry">();
  if ((pendingFields_ & (1u << (appearance & 31u))) != 0) {
    bits |= kAppearanceBits;
    switchNode(previousAppearance_, get<"appearance">(), static_cast<short>(appearance));
  }
  if ((pendingFields_ & (1u << (geometry & 31u))) != 0) {
    bits |= kGeometryBits;
    switchNode(previousGeometry_, get<"geometry">(), static_cast<short>(geometry));
  }
  pendingFields_ = 0;
  // Comes after both switches and reads the cached pointers again from the fields.
  nodeChanged(bits, this);
  return 0x20000000u;
}

ZpNode* ZpShape::activeNode(std::unique_ptr<AuditedSFNode> const& previous, SFNode const& field) const {
  // Until run has made the switch, the saved node is the one that was activated, so entering and
  // leaving must go to it and not to the field's new node.
  if (previous && previous->getLocalValue() != nullptr) return previous->getLocalValue();
  return field.getLocalValue();
}

void ZpShape::activateTraverse(uint32_t entering) {
  ZpNode* const appearance = activeNode(previousAppearance_, get<"appearance">());
  ZpNode* const geometry = activeNode(previousGeometry_, get<"geometry">());
  if (entering != 0) {
    // The children hear only the first entry and the last exit. With two parents the count goes 1,
    // 2, 1, 0, and they are told at the first 1 and at 0.
    if (activeParents_ == 0) {
      if (appearance != nullptr) appearance->activateTraverse(entering);
      if (geometry != nullptr) geometry->activateTraverse(entering);
    }
    ++activeParents_;
    return;
  }
  // An exit without a matching entry is ignored, which keeps the count from going below zero.
  if (activeParents_ <= 0) return;
  if (--activeParents_ == 0) {
    if (appearance != nullptr) appearance->activateTraverse(0);
    if (geometry != nullptr) geometry->activateTraverse(0);
    // Makes the next applyChanges compare view numbers, since the renderer may have been replaced
    // while the shape was inactive.
    changeWord_ |= kLeftScene;
  }
}

void ZpShape::destroyKelCaches() {
  // The children lose their render objects below, so every bit is set for the next applyChanges to
  // make them again.
  changeWord_ |= kEverything;
  if (geometry_ != nullptr) geometry_->destroyKelCaches();
  if (appearance_ != nullptr) appearance_->destroyKelCaches();
}
