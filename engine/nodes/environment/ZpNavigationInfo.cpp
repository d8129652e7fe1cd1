#include "ZpNavigationInfo.h"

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
  if ((result & 0x80000000u) == 0 && getIsBound()) {
    if (ZpSceneManager* scene = getSceneMgr()) scene->updateCurrentNavInfo(this);
  }
  return result;
}

void ZpNavigationInfo::initialize(ZpSceneManager* sceneManager) {
  checkVisibilityLimit();
  ZpBindableNode::initialize(sceneManager);
}

uint32_t ZpNavigationInfo::eventInChanged(short index) {
  if (index == static_cast<short>(getID<"visibilityLimit">())) checkVisibilityLimit();
  return ZpBindableNode::eventInChanged(index);
}

void ZpNavigationInfo::checkVisibilityLimit() {
  float const limit = getVisibilityLimit();
  if (limit < 0.0f && !std::exchange(limitWarned_, true))
    ZpLog::postWarn(kInvalidVisibilityLimit, "NavigationInfo has invalid visibilityLimit value (%f)",
                   static_cast<double>(limit));
}

MFFloat& ZpNavigationInfo::getAvatarSize() {
  MFFloat& field = get<"avatarSize">();
  field.pullValues(getNodeData(), static_cast<short>(getID<"avatarSize">()));
  return field;
}

bool ZpNavigationInfo::getHeadlight() { return get<"headlight">().getValue(getNodeData(), getID<"headlight">()); }

float ZpNavigationInfo::getSpeed() { return get<"speed">().getValue(getNodeData(), getID<"speed">()); }

MFString& ZpNavigationInfo::getType() {
  MFString& field = get<"type">();
  field.pullValues(getNodeData(), static_cast<short>(getID<"type">()));
  return field;
}

float ZpNavigationInfo::getVisibilityLimit() {
  return get<"visibilityLimit">().getValue(getNodeData(), getID<"visibilityLimit">());
}
