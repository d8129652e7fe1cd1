/*
 * Registers the PointLight factory and adds the light to the renderer when it is on.
 */
#include "ZpPointLight.h"

#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"

namespace {
ZpNodeFactoryRegistration const registerPointLight{"createZpPointLight", &ZpPointLight::create};
}  // namespace

void ZpPointLight::setUpLight(ZpRenderer* renderer) {
  if (isOn()) handle_ = renderer->addPointLight(this);
}
