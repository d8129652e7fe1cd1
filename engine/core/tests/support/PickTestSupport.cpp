/*
 * Supplies a small scene to pick in: a camera that turns screen positions into rays, a factory for
 * pickers, a square to hit, and nodes that hand picks and events down a tree. A Group enters
 * itself, then its matrix, before visiting its children, and undoes both in reverse order. Each
 * holder of a child or face set releases its reference when destroyed.
 */
#include "PickTestSupport.h"

#include <cmath>

#include "KelCoordinates.h"
#include "KelDrawFlag.h"
#include "KelView.h"
#include "KelObject.h"
#include "KelUtilityObjects.h"

namespace picktest {

void FakeCamera::screenToWorld(float x, float y, ZptVec3f& nearPoint, ZptVec3f& farPoint) {
  // Screen coordinates run from 0 to 1 with y pointing down. The middle (0.5, 0.5) gives the
  // direction (0, 0, -1); x = 1 with the default half angle of 45 degrees gives an x of about 1.
  ZptVec3f const along((2.0f * x - 1.0f) * std::tan(halfH), (1.0f - 2.0f * y) * std::tan(halfV), -1.0f);
  nearPoint = position + along;
  farPoint = position + along * 101.0f;
}

KelObject* PickerFactory::create(int typeId) {
  if (fail || typeId != 18) return nullptr;
  ++made;
  return kelCreateUtilityObject(typeId);
}

void QuadFaceSet::render(KelView* view) {
  update(KelDrawFlag::parts);
  view->prepareDraw(getDrawWord(), 255);
  view->drawFaceSet(getDrawFlags(), this);
}

QuadFaceSet* makeQuad(float z, float half) {
  // The corners start at the lower left and run counter-clockwise as seen from +z, matching the
  // flag set below; the -1 in the index list ends the face.
  float const corners[] = {-half, -half, z, half, -half, z, half, half, z, -half, half, z};
  static int const index[] = {0, 1, 2, 3, -1};
  auto* quad = new QuadFaceSet();
  auto* coordinates = static_cast<KelCoordinates*>(kelCreateUtilityObject(static_cast<int>(KelObjectType::Coordinates)));
  coordinates->setData(corners, 4);
  quad->setCoordinates(coordinates);
  coordinates->release();
  quad->setCoordIndex(index, 5);
  quad->setFlags(KelFaceSet::kConvex | KelFaceSet::kCounterClockwise, ~0);
  return quad;
}

Group::~Group() {
  for (ZpNode* child : children) child->unref();
}

void Group::add(ZpNode* child) {
  child->ref();
  children.push_back(child);
}

void Group::pick(ZpPickManager* manager) {
  ++picks;
  manager->pushGroupingNode(this, 0);
  if (hasMatrix) manager->push(matrix);
  for (ZpNode* child : children) child->pick(manager);
  if (hasMatrix) manager->pop();
  manager->popGroupingNode(this);
}

void Group::handleEvent(ZpEventHandler* handler) {
  handler->pushPath(this, 0);
  if (hasMatrix) handler->pushMatrix(matrix);
  for (ZpNode* child : children) child->handleEvent(handler);
  if (hasMatrix) handler->popMatrix();
  handler->popPath(this);
}

FaceShape::~FaceShape() { faceSet_->release(); }

void FaceShape::pick(ZpPickManager* manager) {
  if (manager->intersect(faceSet_) != 0) manager->registerPrimitive(0, 0, this);
}

}  // namespace picktest
