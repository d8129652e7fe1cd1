/*
 * Reports whatever change the 2D material node hears, its own field events included, to its
 * holders as the material bit of ZpMaterial; a field event also asks for a redraw.
 */
#include "ZpMaterial2D.h"

#include "ZpMaterial.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpSceneRedraw.h"

namespace {
ZpNodeFactoryRegistration const registerMaterial2D{"createZpMaterial2D", &createZpMaterial2D};
}  // namespace

ZpNode* createZpMaterial2D(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpMaterial2D::create(data, proto, sceneManager);
}

void ZpMaterial2D::nodeChanged(uint32_t, ZpNode* source) {
  ZpNode::nodeChanged(ZpMaterial::kMaterialChanged, source);
}

uint32_t ZpMaterial2D::eventInChanged(short) {
  nodeChanged(eventChange, this);
  zpRequestRedraw(this);
  return 1;
}
