/*
 * Owns the one render face set behind a geometry node and carries it through its life: made on a
 * build, filled with arrays, then drawn, picked and collided until a change releases it. A build
 * calls isFaceSetCurrent first, then createFaceSet, and only then the setFace functions, which
 * fail while no face set exists. The drawing, picking and colliding calls read the same pointer
 * and treat null as nothing to do. The view serial is set and cleared together with that pointer.
 */
#include "ZpFaceSetGeometry.h"

#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelFaceSet.h"
#include "KelFactory.h"
#include "KelNormals.h"
#include "KelTexCoords.h"
#include "ZpCollisionManager.h"
#include "ZpPickManager.h"
#include "ZpRenderer.h"

ZpFaceSetGeometry::ZpFaceSetGeometry(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                                     unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

ZpFaceSetGeometry::~ZpFaceSetGeometry() { releaseFaceSet(); }

void ZpFaceSetGeometry::releaseFaceSet() {
  if (faceSet_ != nullptr) faceSet_->release();
  faceSet_ = nullptr;
  setViewSerial(0);
}

void ZpFaceSetGeometry::destroyKelCaches() {
  releaseFaceSet();
  nodeChanged(kRebuild, this);
}

uint32_t ZpFaceSetGeometry::isFaceSetCurrent() {
  uint32_t const word = getChangeWord();
  // A clear word counts as current even with no face set, so a build that failed is not tried
  // again until a new change arrives.
  if (word == 0) return 1;
  // Cleared before the build runs, since createFaceSet may defer and put kRebuild back; clearing
  // later would lose that request.
  setChangeWord(0);
  if (faceSet_ == nullptr) return 0;
  // Any one bit of 0x7f8 is enough: a field event's 0x040 releases the face set, while kLeftScene
  // (0x800) alone falls outside the mask and keeps it.
  if ((word & kRebuild) != 0) {
    releaseFaceSet();
    return 0;
  }
  return 1;
}

void ZpFaceSetGeometry::renderGeometry(ZpRenderer* renderer, ZpAppearance*) {
  if (faceSet_ != nullptr) faceSet_->render(renderer->getView());
}

void ZpFaceSetGeometry::pickGeometry(ZpPickManager* manager) {
  if (faceSet_ == nullptr) return;
  if (manager->intersect(faceSet_) != 0) manager->registerPrimitive(0, 0, this);
}

int32_t ZpFaceSetGeometry::collideGeometry(ZpCollisionManager* manager) {
  if (faceSet_ == nullptr) return 0;
  // The box test comes first so that an avatar clear of the box costs no test against the faces.
  if (manager->avatarIntersectsBox(getColBox()) == 0) return 0;
  manager->updateLocalAvatarBox();
  return manager->collideFaceSet(faceSet_);
}

uint32_t ZpFaceSetGeometry::isCulled(ZpRenderer* renderer) {
  if (faceSet_ == nullptr) return 0;
  return ZpGeometryNode::isCulled(renderer);
}

ZpFaceSetGeometry::Creation ZpFaceSetGeometry::createFaceSet(int flags, int mask) {
  ZpRenderer* renderer = getSceneRenderer();
  KelFactory* factory = renderer != nullptr ? renderer->getFactory() : nullptr;
  if (factory == nullptr || renderer->getView() == nullptr) {
    deferBuild(kRebuild);
    return Creation::NoRenderer;
  }
  releaseFaceSet();
  faceSet_ = static_cast<KelFaceSet*>(factory->create(static_cast<int>(KelObjectType::FaceSet)));
  if (faceSet_ == nullptr) return Creation::Refused;
  setViewSerial(renderer->getViewSerial());
  faceSet_->setFlags(flags, mask);
  return Creation::Made;
}

template <class Array>
bool ZpFaceSetGeometry::attachArray(int typeId, float const* values, int count, void (KelFaceSet::*set)(Array*)) {
  if (faceSet_ == nullptr) return false;
  KelFactory* factory = getSceneFactory();
  auto* array = factory != nullptr ? static_cast<Array*>(factory->create(typeId)) : nullptr;
  if (array == nullptr) return false;
  array->setData(values, count);
  (faceSet_->*set)(array);  // takes its own reference
  // Drops the reference the factory gave; the face set's own keeps the array alive, and without
  // this call the array would leak.
  array->release();
  return true;
}

bool ZpFaceSetGeometry::setFaceCoordinates(float const* xyz, int count, int const* index, int indexLength) {
  if (!attachArray<KelCoordinates>(static_cast<int>(KelObjectType::Coordinates), xyz, count,
                                   &KelFaceSet::setCoordinates))
    return false;
  faceSet_->setCoordIndex(index, indexLength);
  return true;
}

bool ZpFaceSetGeometry::setFaceNormals(float const* xyz, int count, int const* index, int indexLength) {
  if (!attachArray<KelNormals>(static_cast<int>(KelObjectType::Normals), xyz, count, &KelFaceSet::setNormals))
    return false;
  faceSet_->setNormalIndex(index, indexLength);
  return true;
}

bool ZpFaceSetGeometry::setFaceTexCoords(float const* st, int count, int const* index, int indexLength) {
  if (!attachArray<KelTexCoords>(static_cast<int>(KelObjectType::TexCoords), st, count,
                                 &KelFaceSet::setTexCoords))
    return false;
  faceSet_->setTexCoordIndex(index, indexLength);
  return true;
}

bool ZpFaceSetGeometry::setFaceColors(float const* rgb, int count, int const* index, int indexLength) {
  if (!attachArray<KelColors>(static_cast<int>(KelObjectType::Colors), rgb, count, &KelFaceSet::setColors))
    return false;
  faceSet_->setColorIndex(index, indexLength);
  return true;
}
