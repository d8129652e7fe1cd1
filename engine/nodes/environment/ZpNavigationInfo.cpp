/*
 * Supplies the navigation values, with substitutes for numbers too large to navigate by, and
 * reports the bound node to the scene manager. The getters pull and check their field at each
 * call, so initialize and eventInChanged call some of them merely to have a bad value warned about
 * early. A bind is reported from run when a callback is pending, and from bind itself otherwise.
 */
#include "ZpNavigationInfo.h"

#include <cmath>
#include <utility>

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpSceneManager.h"

namespace {

ZpNodeFactoryRegistration const registerNavigationInfo{"createZpNavigationInfo", &ZpNavigationInfo::create};

}  // namespace

ZpNavigationInfo::ZpNavigationInfo(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                                   unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  if (ZpBindingStackMgr* manager = getManager()) manager->registerKind(kindIndex, "NavigationInfo");
}

int ZpNavigationInfo::bind(int reason) {
  ZpBindableNode::bind(reason);
  // Normally the callback tells the controller, after isBound TRUE went out.
  if (!isCallbackPending()) {
    if (ZpSceneManager* scene = getSceneMgr()) scene->updateCurrentNavInfo(this);
  }
  return 1;
}

uint32_t ZpNavigationInfo::run(unsigned char priority) {
  uint32_t const result = ZpBindableNode::run(priority);
  // The top bit marks a failed status, after which nothing is reported. The binding is looked at
  // again because the node may have been unbound since the callback was scheduled.
  if ((result & 0x80000000u) == 0 && getIsBound()) {
    if (ZpSceneManager* scene = getSceneMgr()) scene->updateCurrentNavInfo(this);
  }
  return result;
}

void ZpNavigationInfo::initialize(ZpSceneManager* sceneManager) {
  checkVisibilityLimit();
  // The results of these two calls are dropped; they are made for their warnings.
  getSpeed();
  getAvatarSize();
  ZpBindableNode::initialize(sceneManager);
}

uint32_t ZpNavigationInfo::eventInChanged(short index) {
  if (index == static_cast<short>(getID<"visibilityLimit">())) checkVisibilityLimit();
  else if (index == static_cast<short>(getID<"speed">())) getSpeed();
  else if (index == static_cast<short>(getID<"avatarSize">())) getAvatarSize();
  // Every event goes on to the base class, those on the checked fields included.
  return ZpBindableNode::eventInChanged(index);
}

bool ZpNavigationInfo::usableSpeed(float speed) {
  // The limit itself passes, and so do negative speeds within it. NaN and infinity fail the
  // comparison and count as unusable. The warning comes once, but the answer is false each time.
  if (std::fabs(speed) <= kLargestUsable) return true;
  if (unusable_.first(getID<"speed">()))
    ZpLog::postWarn(kUnusableSpeed, "NavigationInfo speed %g is too large to navigate by; 1.0 is used",
                    static_cast<double>(speed));
  return false;
}

bool ZpNavigationInfo::usableAvatarSize(MFFloat const& size) {
  // One bad entry rejects the whole list: with 0.25, 1e20, 0.75 the loop stops at the second value
  // and returns false. An empty list passes.
  for (int i = 0; i < size.getNum(); ++i) {
    float const value = size.get1LocalValue(i);
    if (std::fabs(value) <= kLargestUsable) continue;
    if (unusable_.first(getID<"avatarSize">()))
      ZpLog::postWarn(kUnusableAvatarSize,
                      "NavigationInfo avatarSize %g is too large to navigate by; 0.25 1.6 0.75 is used",
                      static_cast<double>(value));
    return false;
  }
  return true;
}

void ZpNavigationInfo::checkVisibilityLimit() {
  float const limit = getVisibilityLimit();
  // Only warns: getVisibilityLimit still returns the negative number, so its callers have to cope
  // with one. The flag is set only when the limit is negative.
  if (limit < 0.0f && !std::exchange(limitWarned_, true))
    ZpLog::postWarn(kInvalidVisibilityLimit, "NavigationInfo has invalid visibilityLimit value (%f)",
                   static_cast<double>(limit));
}

// The reference leads either to this node's field or to the prototype's, so callers should only
// read through it; a write could change the default instead of the node.
MFFloat& ZpNavigationInfo::getAvatarSize() {
  MFFloat& field = get<"avatarSize">();
  field.pullValues(getNodeData(), static_cast<short>(getID<"avatarSize">()));
  if (usableAvatarSize(field)) return field;
  auto* const fallback = dynamic_cast<MFFloat*>(getProto()->getField(getID<"avatarSize">()));
  // If the prototype has no MFFloat at that index, the unusable list itself is returned.
  return fallback != nullptr ? *fallback : field;
}

bool ZpNavigationInfo::getHeadlight() { return get<"headlight">().getValue(getNodeData(), getID<"headlight">()); }

float ZpNavigationInfo::getSpeed() {
  float const speed = get<"speed">().getValue(getNodeData(), getID<"speed">());
  // The substitute is only returned; the field keeps the value it was given.
  return usableSpeed(speed) ? speed : 1.0f;
}

// Returned unchecked, as a reference to the node's own field, whose contents can change with the
// next pull.
MFString& ZpNavigationInfo::getType() {
  MFString& field = get<"type">();
  field.pullValues(getNodeData(), static_cast<short>(getID<"type">()));
  return field;
}

float ZpNavigationInfo::getVisibilityLimit() {
  return get<"visibilityLimit">().getValue(getNodeData(), getID<"visibilityLimit">());
}
