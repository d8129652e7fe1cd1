/*
 * Registers the SpotLight factory, adds the light to the renderer when it is on, and reads
 * direction and angles from the fields at each call.
 */
#include "ZpSpotLight.h"

#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"

namespace {
ZpNodeFactoryRegistration const registerSpotLight{"createZpSpotLight", &ZpSpotLight::create};
}  // namespace

void ZpSpotLight::setUpLight(ZpRenderer* renderer) {
  if (isOn()) handle_ = renderer->addSpotLight(this);
}

ZptVec3f ZpSpotLight::getDirection() {
  return get<"direction">().getValue(getNodeData(), static_cast<short>(getID<"direction">()));
}

// Unlike the base's intensities, the field value is passed on unclamped.
float ZpSpotLight::getBeamWidth() {
  return get<"beamWidth">().getValue(getNodeData(), static_cast<short>(getID<"beamWidth">()));
}

float ZpSpotLight::getCutOffAngle() {
  return get<"cutOffAngle">().getValue(getNodeData(), static_cast<short>(getID<"cutOffAngle">()));
}
