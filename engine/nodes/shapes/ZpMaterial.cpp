#include "ZpMaterial.h"

#include "ZpNodeFactoryRegistration.h"
#include "ZpSceneRedraw.h"

namespace {
ZpNodeFactoryRegistration const registerMaterial{"createZpMaterial", &createZpMaterial};
}  // namespace

ZpNode* createZpMaterial(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpMaterial::create(data, proto, sceneManager);
}

void ZpMaterial::nodeChanged(uint32_t, ZpNode* source) { ZpNode::nodeChanged(kMaterialChanged, source); }

uint32_t ZpMaterial::eventInChanged(short) {
  nodeChanged(eventChange, this);
  zpRequestRedraw(this);
  return 1;
}

float ZpMaterial::getAmbientIntensity() {
  return get<"ambientIntensity">().getValue(getNodeData(), static_cast<short>(getID<"ambientIntensity">()));
}

VbColor ZpMaterial::getDiffuseColor() {
  return get<"diffuseColor">().getValue(getNodeData(), static_cast<short>(getID<"diffuseColor">()));
}

VbColor ZpMaterial::getEmissiveColor() {
  return get<"emissiveColor">().getValue(getNodeData(), static_cast<short>(getID<"emissiveColor">()));
}

float ZpMaterial::getShininess() {
  return get<"shininess">().getValue(getNodeData(), static_cast<short>(getID<"shininess">()));
}

VbColor ZpMaterial::getSpecularColor() {
  return get<"specularColor">().getValue(getNodeData(), static_cast<short>(getID<"specularColor">()));
}

float ZpMaterial::getTransparency() {
  return get<"transparency">().getValue(getNodeData(), static_cast<short>(getID<"transparency">()));
}
