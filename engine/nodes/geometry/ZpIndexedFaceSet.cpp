#include "ZpIndexedFaceSet.h"

#include "KelFaceSet.h"
#include "SField.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registerIndexedFaceSet{"createZpIndexedFaceSet", &createZpIndexedFaceSet};

}  // namespace

ZpNode* createZpIndexedFaceSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpIndexedFaceSet::create(data, proto, sceneManager);
}

ZpIndexedFaceSet::ZpIndexedFaceSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                                   unsigned long doReorder)
    : ZpIndexedFaceSetBase(data, proto, sceneManager, doReorder, ZpIndexListCheck::kFaceSet) {}

int ZpIndexedFaceSet::faceSetFlags() const {
  int flags = 0;
  if (get<"convex">().getLocalValue()) flags |= KelFaceSet::kConvex;
  if (get<"ccw">().getLocalValue()) flags |= KelFaceSet::kCounterClockwise;
  if (get<"solid">().getLocalValue()) flags |= KelFaceSet::kSolid;
  if (get<"colorPerVertex">().getLocalValue()) flags |= KelFaceSet::kColorPerVertex;
  if (get<"normalPerVertex">().getLocalValue()) flags |= KelFaceSet::kNormalPerVertex;
  return flags;
}
