/*
 * Sets up the light during pre-render passes whose kinds include kKind, leaving the setup to the
 * subclass, and reads location, attenuation and radius from the node's fields.
 */
#include "ZpGlobalLight.h"

void ZpGlobalLight::preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) {
  if ((kinds & kKind) != 0) setUpLight(renderer);
}

ZptVec3f ZpGlobalLight::getLocation() {
  return get<"location">().getValue(getNodeData(), static_cast<short>(getID<"location">()));
}

ZptVec3f ZpGlobalLight::getAttenuation() {
  return get<"attenuation">().getValue(getNodeData(), static_cast<short>(getID<"attenuation">()));
}

float ZpGlobalLight::getRadius() {
  return get<"radius">().getValue(getNodeData(), static_cast<short>(getID<"radius">()));
}
