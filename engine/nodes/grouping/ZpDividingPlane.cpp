/*
 * Draws, picks, collides and dispatches events over two child lists, and picks the list to draw
 * first from the sign of the viewer's distance to a plane. Boxes and draw orders are built on
 * first use: updateBoxes fills the boxes that drawSide and collide test, buildOrders the positions
 * that drawSide follows. One `walking_` mark is shared by the box building and the walks, so the
 * boxes must be brought up to date before a walk takes the mark. A pointer grab is kept as a list
 * and a child position, and steers later events back to that child.
 */
#include "ZpDividingPlane.h"

#include <algorithm>

#include "ZpCamera.h"
#include "ZpCollisionManager.h"
#include "ZpEventHandler.h"
#include "ZpLight.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpPickManager.h"
#include "ZpRenderer.h"

namespace {

ZpNodeFactoryRegistration const registerDividingPlane{"createZpDividingPlane", &ZpDividingPlane::create};

ZpLight* scopedLight(ZpNode* node) {
  auto* light = dynamic_cast<ZpLight*>(node);
  return light != nullptr && light->isScopedByGroup() != 0 ? light : nullptr;
}

// Marks a walk through the node, so that a node met again inside itself goes no deeper.
class Entry {
public:
  // `entered_` takes its value from the flag before the body sets it, so a second Entry on the
  // same flag comes out false.
  explicit Entry(bool& walking) : walking_(walking), entered_(!walking) { walking_ = true; }
  ~Entry() {
    // A refused entry leaves the flag alone: clearing it would open the node again while the outer
    // walk is still inside.
    if (entered_) walking_ = false;
  }
  Entry(Entry const&) = delete;
  Entry& operator=(Entry const&) = delete;
  explicit operator bool() const { return entered_; }

private:
  bool& walking_;
  bool entered_;
};

}  // namespace

ZpNode* const* ZpDividingPlane::values(List list, int32_t& count) {
  count = 0;
  auto& field = list == kFront ? get<"inFront">() : get<"inBack">();
  short const index = static_cast<short>(list == kFront ? getID<"inFront">() : getID<"inBack">());
  ZpNode* const* nodes = field.getValues(getNodeData(), index, 0, &count);
  // A null array gives count 0, so the loops over the result need no null test of their own.
  if (nodes == nullptr) count = 0;
  return nodes;
}

void ZpDividingPlane::updateBoxes(bool collision) {
  bool& valid = collision ? colBoxesValid_ : boxesValid_;
  if (valid) return;
  // When the node is met again inside itself, the inner call returns with the boxes as far as they
  // are filled and leaves `valid` unset; the outer call finishes them.
  Entry entry(walking_);
  if (!entry) return;
  ZpBox3f& whole = collision ? colBox_ : box_;
  whole.makeEmpty();
  for (List list : {kFront, kBack}) {
    ZpBox3f& box = collision ? sides_[list].colBox : sides_[list].box;
    box.makeEmpty();
    int32_t count = 0;
    ZpNode* const* nodes = values(list, count);
    for (int32_t i = 0; i < count; ++i) {
      if (nodes[i] == nullptr) continue;
      if (collision) nodes[i]->extendColBox(box);
      else nodes[i]->extendBBox(box);
    }
    whole.extend(box);
  }
  valid = true;
}

void ZpDividingPlane::extendBBox(ZpBox3f& box) { box.extend(getBBox()); }

ZpBox3f const& ZpDividingPlane::getBBox() {
  updateBoxes(false);
  return box_;
}

void ZpDividingPlane::extendColBox(ZpBox3f& box) { box.extend(getColBox()); }

ZpBox3f const& ZpDividingPlane::getColBox() {
  updateBoxes(true);
  return colBox_;
}

void ZpDividingPlane::nodeChanged(uint32_t change, ZpNode* node) {
  boxesValid_ = false;
  colBoxesValid_ = false;
  ZpNode::nodeChanged(change, node);
}

// Two passes over each list keep list order within the lights and within the rest. A list of
// shape, light, null, light gives the order 1, 3, 0 with `lights` = 2; the null entry gets no
// position.
void ZpDividingPlane::buildOrders() {
  for (List list : {kFront, kBack}) {
    Side& side = sides_[list];
    side.order.clear();
    int32_t count = 0;
    ZpNode* const* nodes = values(list, count);
    for (int32_t i = 0; i < count; ++i)
      if (scopedLight(nodes[i]) != nullptr) side.order.push_back(i);
    side.lights = static_cast<int32_t>(side.order.size());
    for (int32_t i = 0; i < count; ++i)
      if (nodes[i] != nullptr && scopedLight(nodes[i]) == nullptr) side.order.push_back(i);
  }
  ordersBuilt_ = true;
}

void ZpDividingPlane::drawSide(ZpRenderer* renderer, List list) {
  Side const& side = sides_[list];
  uint32_t const savedMask = renderer->clipMask;
  // A mask of 0 means there is nothing left to test, so the list is drawn without a box test.
  // Otherwise the children get the mask as isOutsideView leaves it, and the saved one comes back
  // at the end for the other list.
  if (savedMask != 0) {
    uint32_t mask = savedMask;
    if (side.box.isOutsideView(renderer->getModelViewProjectionMatrix(), mask) != 0) return;
    renderer->clipMask = mask;
  }
  int32_t count = 0;
  ZpNode* const* nodes = values(list, count);
  for (int32_t position : side.order)
    if (position < count && nodes[position] != nullptr) nodes[position]->renderTraverse(renderer);
  // The lights leave scope in the reverse of the order they were drawn in, and before the other
  // list is drawn, so they do not light it.
  for (int32_t k = side.lights - 1; k >= 0; --k) {
    int32_t const position = side.order[static_cast<size_t>(k)];
    if (position >= count) continue;
    if (ZpLight* light = scopedLight(nodes[position])) light->goOutOfScope(renderer);
  }
  renderer->clipMask = savedMask;
}

void ZpDividingPlane::renderTraverse(ZpRenderer* renderer) {
  // Has to come before the Entry: updateBoxes takes the same mark and would return at once,
  // leaving drawSide to test stale boxes.
  updateBoxes(false);
  Entry entry(walking_);
  if (!entry) return;
  if (!ordersBuilt_) buildOrders();
  ZpNodeData* const data = getNodeData();
  ZptVec3f const viewer = renderer->getCurrentInverseMatrix().multVecMatrix(renderer->getCamera()->getPosition());
  // The camera position is first brought into the node's own space. With vector 0 0 1, distance 2
  // and the viewer at z = 5 the result is 3, so inFront is drawn first; at z = 2 it is 0, which
  // counts as the back.
  float const side = get<"vector">().getValue(data, static_cast<short>(getID<"vector">())).dot(viewer) -
                     get<"distance">().getValue(data, static_cast<short>(getID<"distance">()));
  List const first = side > 0.0f ? kFront : kBack;
  drawSide(renderer, first);
  drawSide(renderer, first == kFront ? kBack : kFront);
}

void ZpDividingPlane::preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) {
  Entry entry(walking_);
  if (!entry) return;
  for (List list : {kFront, kBack}) {
    int32_t count = 0;
    ZpNode* const* nodes = values(list, count);
    for (int32_t i = 0; i < count; ++i)
      if (nodes[i] != nullptr) nodes[i]->preRenderTraverse(renderer, kinds);
  }
}

void ZpDividingPlane::pick(ZpPickManager* manager) {
  Entry entry(walking_);
  if (!entry) return;
  for (List list : {kFront, kBack}) {
    manager->pushGroupingNode(this, list);
    int32_t count = 0;
    ZpNode* const* nodes = values(list, count);
    for (int32_t i = 0; i < count; ++i)
      if (nodes[i] != nullptr) nodes[i]->pick(manager);
    manager->popGroupingNode(this);
  }
}

// Returns 1 when a child of this list claimed the grab during the call. The range is fixed before
// the loop: a grabbed position gives that one child, or nothing if it lies past the end, while no
// grab or a sensor grab walks the whole list.
int32_t ZpDividingPlane::dispatchSide(ZpEventHandler* handler, List list, bool allowEnabled) {
  int32_t answer = 0;
  handler->pushPath(this, list);
  int32_t count = 0;
  ZpNode* const* nodes = values(list, count);
  bool const all = grabbingChild_ == kNoGrab || grabbingChild_ == kSensorGrab;
  int32_t const first = all ? 0 : grabbingChild_;
  int32_t const last = all ? count - 1 : std::min(grabbingChild_, count - 1);
  for (int32_t i = first; i <= last; ++i) {
    ZpNode* const child = nodes[i];
    if (child == nullptr) continue;
    // `allowEnabled` was taken before the dispatch began, so after one sensor claims the grab its
    // enabled siblings still hear the same event; other later children do not.
    bool const hears = grabbingChild_ == kNoGrab || grabbingChild_ == i ||
                       (allowEnabled && child->isEnabledPointerSensor() != 0) || child->isActivePointerSensor() != 0;
    if (!hears) continue;
    child->handleEvent(handler);
    if (!handler->isGrabbingPass()) continue;
    // Cleared after each claim, so that the next child's claim can be told from this one.
    handler->setGrabbingPass(false);
    grabbingList_ = list;
    grabbingChild_ = child->isEnabledPointerSensor() != 0 ? kSensorGrab : i;
    answer = 1;
  }
  handler->popPath(this);
  return answer;
}

void ZpDividingPlane::handleEvent(ZpEventHandler* handler) {
  Entry entry(walking_);
  if (!entry) return;
  bool const allowEnabled = grabbingChild_ == kNoGrab;
  int32_t frontAnswer = 0;
  if (grabbingList_ != kBack) frontAnswer = dispatchSide(handler, kFront, allowEnabled);
  // A claim in the front list has set `grabbingList_` to kFront by now, which keeps the event from
  // the back list.
  if (grabbingList_ != kFront && dispatchSide(handler, kBack, allowEnabled) == 1) {
    if (!handler->isConsumed()) {
      grabbingChild_ = kNoGrab;
      grabbingList_ = -1;
    }
    if (grabbingChild_ != kNoGrab) handler->setGrabbingPass(true);
    return;
  }
  // A grab lasts just while the event is consumed and a child claims it anew; a pass without a
  // claim drops it, and the next event goes to both lists.
  if (frontAnswer == 0 || !handler->isConsumed()) {
    grabbingChild_ = kNoGrab;
    grabbingList_ = -1;
  }
  if (grabbingChild_ != kNoGrab) handler->setGrabbingPass(true);
}

void ZpDividingPlane::collide(ZpCollisionManager* manager) {
  // Before the Entry for the same reason as in renderTraverse.
  updateBoxes(true);
  Entry entry(walking_);
  if (!entry) return;
  for (List list : {kFront, kBack}) {
    if (manager->avatarIntersectsBox(sides_[list].colBox) == 0) continue;
    int32_t count = 0;
    ZpNode* const* nodes = values(list, count);
    for (int32_t i = 0; i < count; ++i)
      if (nodes[i] != nullptr) nodes[i]->collide(manager);
  }
}

void ZpDividingPlane::activateTraverse(uint32_t on) {
  // No count is kept here: calls go straight on, so on and off must come in pairs for the children
  // that count their activations to balance.
  Entry entry(walking_);
  if (!entry) return;
  for (List list : {kFront, kBack}) {
    int32_t count = 0;
    ZpNode* const* nodes = values(list, count);
    for (int32_t i = 0; i < count; ++i)
      if (nodes[i] != nullptr) nodes[i]->activateTraverse(on);
  }
}

void ZpDividingPlane::destroyKelCaches() {
  Entry entry(walking_);
  if (!entry) return;
  for (List list : {kFront, kBack}) {
    int32_t count = 0;
    ZpNode* const* nodes = values(list, count);
    for (int32_t i = 0; i < count; ++i)
      if (nodes[i] != nullptr) nodes[i]->destroyKelCaches();
  }
}
