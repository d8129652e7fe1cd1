/*
 * Registers a bindable node kind whose kid type follows its stored isBound value; an event into it
 * does no more than read that value.
 */
#include "ZpAvatarLocus.h"

#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registerAvatarLocus{"createZpAvatarLocus", &ZpAvatarLocus::create};

}  // namespace

ZpAvatarLocus::ZpAvatarLocus(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                             unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  // A node without a binding stack manager skips the registration.
  if (ZpBindingStackMgr* manager = getManager()) manager->registerKind(kindIndex, "AvatarLocus");
}

uint32_t ZpAvatarLocus::eventInChanged(short) {
  (void)getIsBound();
  return 1;
}

uint32_t ZpAvatarLocus::getKidType() const {
  // isBound as stored: the value is only read here.
  return get<"isBound">().getLocalValue() ? 4u : 0u;
}
