/*
 * Sends the collision walk, the collision pick and the collision box of a group to its proxy node
 * if it has one, and to the children otherwise. The manager carries the state of the walk:
 * `collisionSwitch` says whether hits count and `probe` whether sensors are looked for, and
 * collide changes them for a subtree and puts them back. The collision box has to cover whatever
 * the walk must reach, since collide tests it before anything else.
 */
#include "ZpCollision.h"

#include "ZpCollisionManager.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpPickManager.h"

namespace {

ZpNodeFactoryRegistration const registerCollision{"createZpCollision", &ZpCollision::create};

}  // namespace

ZpNode* ZpCollision::proxy() {
  return get<"proxy">().getValue(getNodeData(), static_cast<short>(getID<"proxy">()));
}

bool ZpCollision::collides() {
  return get<"collide">().getValue(getNodeData(), static_cast<short>(getID<"collide">()));
}

// Writing the same time twice sends nothing, so several hits that carry one time make one event.
void ZpCollision::setCollideTime(VbTime const& time) {
  auto& field = get<"collideTime">();
  short const index = static_cast<short>(getID<"collideTime">());
  if (field.getValue(getNodeData(), index) == time) return;
  field.setValue(getNodeData(), index, time);
}

void ZpCollision::collideChildList(ZpCollisionManager* manager) {
  int32_t count = 0;
  ZpNode* const* children = getChildren(count);
  if (children != nullptr && count > 0) collideChildren(manager, children, 0, count - 1);
}

void ZpCollision::collide(ZpCollisionManager* manager) {
  WalkGuard guard(this, kCollideWalk);
  if (!guard) return;
  if (manager->avatarIntersectsBox(getColBox()) == 0) return;
  if (manager->collisionSwitch != 0 && collides()) {
    manager->pushCollisionNode(this);
    ZpNode* const stand = proxy();
    if (stand == nullptr) {
      collideChildList(manager);
      manager->popCollisionNode();
      return;
    }
    // The proxy is met, never probed: ProximitySensors live among the children.
    int32_t const probe = manager->probe;
    manager->probe = 0;
    stand->collide(manager);
    manager->probe = probe;
    manager->popCollisionNode();
  }
  // Reached with `collide` FALSE, with the switch already off, or after the proxy. The children
  // are walked with the switch at 0, so a Collision node below skips its own hit branch too,
  // whatever its `collide` says.
  if (manager->probe == 0) return;
  uint32_t const collisionSwitch = manager->collisionSwitch;
  manager->collisionSwitch = 0;
  collideChildList(manager);
  manager->collisionSwitch = collisionSwitch;
}

void ZpCollision::pick(ZpPickManager* manager) {
  if (manager->isCollisionPick() == 0) {
    ZpBoundedGroup::pick(manager);
    return;
  }
  // With `collide` FALSE a collision pick finds nothing here, neither proxy nor children.
  if (!collides()) return;
  ZpNode* const stand = proxy();
  if (stand == nullptr) {
    ZpBoundedGroup::pick(manager);
    return;
  }
  WalkGuard guard(this, kPickWalk);
  if (!guard || manager->intersect(stand->getColBox()) == 0) return;
  manager->pushGroupingNode(this, 0);
  stand->pick(manager);
  manager->popGroupingNode(this);
}

void ZpCollision::updateBox(bool collision) {
  ZpNode* const stand = proxy();
  if (!collision || colBoxValid_ || stand == nullptr) {
    ZpBoundedGroup::updateBox(collision);
    return;
  }
  WalkGuard guard(this, kColBoxWalk);
  if (!guard) return;
  // A ProximitySensor below keeps the children inside the box, so that the walk reaches it.
  if ((getKidType() & kProximityKind) != 0) computeLocalBox(colBox_, true);
  else colBox_.makeEmpty();
  if (!fixedBox_) stand->extendColBox(colBox_);
  colBoxValid_ = true;
}
