/*
 * Adds the light to the renderer when drawn and removes it when its scope ends, pairing the two
 * calls through a stack of handles so that nested scopes close innermost first.
 */
#include "ZpDirectionalLight.h"

#include <utility>

#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"

namespace {
ZpNodeFactoryRegistration const registerDirectionalLight{"createZpDirectionalLight", &ZpDirectionalLight::create};
}  // namespace

void ZpDirectionalLight::renderTraverse(ZpRenderer* renderer) {
  handle_ = isOn() ? renderer->addDirectionalLight(this) : nullptr;
  // A null is pushed too, so each closing pops its own entry even if the light was switched
  // meanwhile.
  scopes_.push_back(handle_);
}

void ZpDirectionalLight::goOutOfScope(ZpRenderer* renderer) {
  if (scopes_.empty()) return;
  ZpRendererLight* const handle = scopes_.back();
  scopes_.pop_back();
  if (handle != nullptr) renderer->removeLight(handle);
}

ZptVec3f ZpDirectionalLight::getDirection() {
  ZptVec3f const direction = get<"direction">().getValue(getNodeData(), static_cast<short>(getID<"direction">()));
  // The flag is touched only for a zero vector, so each light warns once.
  if (direction == ZptVec3f(0, 0, 0) && !std::exchange(directionWarned_, true)) {
    ZpNodeAtWork const atWork(this);
    ZpLog::postWarn(0x800006d3u, "DirectionalLight direction 0 0 0 has no length");
  }
  return direction;
}

void ZpDirectionalLight::sendDirection(ZptVec3f const& direction) {
  get<"direction">().setValue(getNodeData(), static_cast<short>(getID<"direction">()), direction);
}
