/*
 * Runs a bindable group whose children join the scene when it is bound and leave when it is not.
 * bind and unbind change the kid type and schedule a callback; run, called after the cascade,
 * compares the wanted state with `childrenActive_` and sends the difference to the children.
 * Leaving the active graph is handled at once in activateTraverse instead. Picking, events and the
 * pre-render pass check the bound state themselves, while renderChildren leaves that to its
 * caller. Boxes and the draw order are built on first use.
 */
#include "ZpFrontToBackGroup.h"

#include "MFNode.h"
#include "ZpCollisionManager.h"
#include "ZpEventHandler.h"
#include "ZpLight.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpPickManager.h"
#include "ZpRenderer.h"

namespace {

ZpNodeFactoryRegistration const registerFrontToBackGroup{"createZpFrontToBackGroup", &ZpFrontToBackGroup::create};

constexpr int32_t kNoGrab = -1;
constexpr int32_t kSensorGrab = -2;

}  // namespace

ZpFrontToBackGroup::ZpFrontToBackGroup(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                                       unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  if (ZpBindingStackMgr* manager = getManager()) manager->registerKind(kindIndex, "FrontToBackGroup");
}

// Hands out a copy of the pointers, so that a walk keeps its own array if a child's handler
// changes the field. The copy holds no references to the nodes. Missing node data or a null array
// gives an empty list.
std::vector<ZpNode*> ZpFrontToBackGroup::children() {
  if (getNodeData() == nullptr) return {};
  MFNode& field = get<"children">();
  ZpNode* const* values = field.getLocalValues();
  if (values == nullptr) return {};
  return std::vector<ZpNode*>(values, values + field.getNum());
}

// If the callback can't be scheduled, run is called on the spot, so the children still follow the
// new state, though inside the cascade.
void ZpFrontToBackGroup::scheduleActivation() {
  if (scheduleCallback() != 0) return;
  ZpLog::postError(kScheduleFailed, "Failed to schedule post-cascade callback!");
  run(3);
}

int ZpFrontToBackGroup::bind(int reason) {
  ZpBindableNode::bind(reason);
  int const bound = isInActiveSceneGraph() != 0 ? 1 : 0;
  // The kid type opens or shuts the pre-render pass for the holders above, which cache the kinds
  // below them; nodeChanged makes them forget the old answer, so it has to come after the
  // assignment.
  kidType_ = bound != 0 ? kBoundKid : 0;
  nodeChanged(0, this);
  scheduleActivation();
  return bound;
}

void ZpFrontToBackGroup::unbind(int reason) {
  kidType_ = 0;
  ZpBindableNode::unbind(reason);
  nodeChanged(0, this);
  scheduleActivation();
}

void ZpFrontToBackGroup::activateChildren(uint32_t on) {
  for (ZpNode* child : children())
    if (child != nullptr) child->activateTraverse(on);
}

uint32_t ZpFrontToBackGroup::run(unsigned char priority) {
  uint32_t const result = ZpBindableNode::run(priority);
  // Outside the active graph the children stay out, whatever isBound says.
  int32_t const wanted = getIsBound() && isInActiveSceneGraph() != 0 ? 1 : 0;
  // Just a real change is passed on. If the group is bound and unbound again before the callback,
  // wanted and `childrenActive_` are both 0 and the children hear nothing, which keeps their
  // activation counts in balance.
  if (wanted != childrenActive_) {
    childrenActive_ = wanted;
    activateChildren(static_cast<uint32_t>(wanted));
  }
  return result;
}

void ZpFrontToBackGroup::activateTraverse(uint32_t on) {
  ZpBindableNode::activateTraverse(on);
  // Goes on only when the node has left the active graph entirely and its children are still in; a
  // deactivation along one of several paths changes nothing.
  if (on != 0 || isInActiveSceneGraph() != 0 || childrenActive_ == 0) return;
  // The base unbind is called directly, because this class's own would schedule a callback, and
  // here the children have to leave at once.
  ZpBindableNode::unbind(2);
  kidType_ = 0;
  nodeChanged(0, this);
  // Remembered, so that a later bind brings the children back.
  childrenActive_ = 0;
  activateChildren(0);
}

void ZpFrontToBackGroup::preRenderTraverse(ZpRenderer* renderer, uint32_t kindMask) {
  if (!getIsBound()) return;
  for (ZpNode* child : children())
    if (child != nullptr) child->preRenderTraverse(renderer, kindMask);
}

void ZpFrontToBackGroup::pick(ZpPickManager* manager) {
  if (!getIsBound()) return;
  manager->pushGroupingNode(this, 0);
  for (ZpNode* child : children())
    if (child != nullptr) child->pick(manager);
  manager->popGroupingNode(this);
}

void ZpFrontToBackGroup::handleEvent(ZpEventHandler* handler) {
  if (!getIsBound() || handler->isConsumed()) return;
  std::vector<ZpNode*> const list = children();
  bool const noGrabAtStart = grabbingChild_ == kNoGrab;
  auto first = static_cast<int32_t>(0);
  auto last = static_cast<int32_t>(list.size()) - 1;
  // A grabbed position narrows the walk to that child: with a grab on 2, first and last are both
  // 2. A sensor grab (-2) still walks the whole list, but then just active sensors hear the event.
  if (grabbingChild_ >= 0) first = last = grabbingChild_;
  bool grabbed = false;
  handler->pushPath(this, 0);
  for (int32_t i = first; i <= last && i < static_cast<int32_t>(list.size()); ++i) {
    ZpNode* const child = list[static_cast<size_t>(i)];
    if (child == nullptr) continue;
    // `noGrabAtStart` keeps the state from before the loop, so enabled sensors after the one that
    // claimed the grab still get this event.
    bool const deliver = grabbingChild_ == kNoGrab || grabbingChild_ == i ||
                         (noGrabAtStart && child->isEnabledPointerSensor() != 0) ||
                         child->isActivePointerSensor() != 0;
    if (!deliver) continue;
    child->handleEvent(handler);
    if (handler->isGrabbingPass()) {
      handler->setGrabbingPass(false);
      grabbed = true;
      grabbingChild_ = child->isEnabledPointerSensor() != 0 ? kSensorGrab : i;
    }
  }
  handler->popPath(this);
  // The grab has to be renewed by each event: without a claim in this pass, or with the event not
  // consumed, it is dropped.
  if (!grabbed || !handler->isConsumed()) grabbingChild_ = kNoGrab;
  // The holders above keep the grab on this path.
  if (grabbingChild_ != kNoGrab) handler->setGrabbingPass(true);
}

void ZpFrontToBackGroup::collide(ZpCollisionManager* manager) {
  if (manager->avatarIntersectsBox(getColBox()) == 0) return;
  for (ZpNode* child : children())
    if (child != nullptr) child->collide(manager);
}

void ZpFrontToBackGroup::destroyKelCaches() {
  for (ZpNode* child : children())
    if (child != nullptr) child->destroyKelCaches();
}

ZpBox3f const& ZpFrontToBackGroup::getBBox() {
  if (!boxValid_) {
    box_.makeEmpty();
    for (ZpNode* child : children())
      if (child != nullptr) child->extendBBox(box_);
    boxValid_ = true;
  }
  return box_;
}

void ZpFrontToBackGroup::extendBBox(ZpBox3f& box) { box.extend(getBBox()); }

ZpBox3f const& ZpFrontToBackGroup::getColBox() {
  if (!colBoxValid_) {
    colBox_.makeEmpty();
    for (ZpNode* child : children())
      if (child != nullptr) child->extendColBox(colBox_);
    colBoxValid_ = true;
  }
  return colBox_;
}

void ZpFrontToBackGroup::extendColBox(ZpBox3f& box) { box.extend(getColBox()); }

// Both boxes are dropped before the holders are told, so a holder that asks for a box in answer
// gets a new one.
void ZpFrontToBackGroup::nodeChanged(uint32_t change, ZpNode* node) {
  boxValid_ = false;
  colBoxValid_ = false;
  ZpNode::nodeChanged(change, node);
}

// Scoped lights go first so that they are on before the siblings they light are drawn. For shape,
// light, shape the order is 1, 0, 2 and `scopedLights_` is 1. Null entries are left out.
void ZpFrontToBackGroup::buildRenderOrder() {
  std::vector<ZpNode*> const list = children();
  renderOrder_.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    auto* light = dynamic_cast<ZpLight*>(list[i]);
    if (light != nullptr && light->isScopedByGroup() != 0) renderOrder_.push_back(static_cast<int32_t>(i));
  }
  scopedLights_ = static_cast<int32_t>(renderOrder_.size());
  for (size_t i = 0; i < list.size(); ++i) {
    auto* light = dynamic_cast<ZpLight*>(list[i]);
    if (list[i] != nullptr && !(light != nullptr && light->isScopedByGroup() != 0))
      renderOrder_.push_back(static_cast<int32_t>(i));
  }
  orderBuilt_ = true;
}

void ZpFrontToBackGroup::renderChildren(ZpRenderer* renderer) {
  if (renderer == nullptr) return;
  if (!orderBuilt_) buildRenderOrder();
  uint32_t const savedMask = renderer->clipMask;
  // With a mask of 0 the box test is skipped. A group outside the view returns before the mask is
  // changed, so there is nothing to put back.
  if (savedMask != 0) {
    uint32_t mask = savedMask;
    if (getBBox().isOutsideView(renderer->getModelViewProjectionMatrix(), mask) != 0) return;
    renderer->clipMask = mask;
  }
  std::vector<ZpNode*> const list = children();
  for (int32_t position : renderOrder_) {
    if (position < static_cast<int32_t>(list.size()) && list[static_cast<size_t>(position)] != nullptr)
      list[static_cast<size_t>(position)]->renderTraverse(renderer);
  }
  // Turns the lights off in reverse once all children are drawn. The cast relies on the first
  // `scopedLights_` positions still naming the lights found when the order was built.
  for (int32_t i = scopedLights_ - 1; i >= 0; --i) {
    auto const position = static_cast<size_t>(renderOrder_[static_cast<size_t>(i)]);
    if (position < list.size()) static_cast<ZpLight*>(list[position])->goOutOfScope(renderer);
  }
  renderer->clipMask = savedMask;
}
