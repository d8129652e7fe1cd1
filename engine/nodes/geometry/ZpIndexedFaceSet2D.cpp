#include "ZpIndexedFaceSet2D.h"

#include "KelFaceSet.h"
#include "SField.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registerIndexedFaceSet2D{"createZpIndexedFaceSet2D", &createZpIndexedFaceSet2D};

}  // namespace

ZpNode* createZpIndexedFaceSet2D(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpIndexedFaceSet2D::create(data, proto, sceneManager);
}

ZpIndexedFaceSet2D::ZpIndexedFaceSet2D(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                                       unsigned long doReorder)
    : ZpIndexedFaceSetBase(data, proto, sceneManager, doReorder, ZpIndexListCheck::kFaceSet2D) {}

int ZpIndexedFaceSet2D::faceSetFlags() const {
  int flags = 0;
  if (get<"convex">().getLocalValue()) flags |= KelFaceSet::kConvex;
  if (get<"colorPerVertex">().getLocalValue()) flags |= KelFaceSet::kColorPerVertex;
  return flags;
}
