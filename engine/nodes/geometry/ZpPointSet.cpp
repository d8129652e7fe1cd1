#include "ZpPointSet.h"

#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelFactory.h"
#include "KelPointSet.h"
#include "SFNode.h"
#include "ZpColor.h"
#include "ZpCoordinate.h"
#include "ZpLog.h"
#include "ZpMeshFields.h"
#include "ZpNodeCast.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpPickManager.h"
#include "ZpRenderer.h"
#include "ZpSceneRedraw.h"

namespace {

ZpNodeFactoryRegistration const registerPointSet{"createZpPointSet", &createZpPointSet};

constexpr uint32_t kColors = ZpGeometryNode::kColors;
constexpr uint32_t kCoords = ZpGeometryNode::kCoordinates;

}  // namespace

ZpNode* createZpPointSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpPointSet::create(data, proto, sceneManager);
}

ZpPointSet::ZpPointSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

ZpPointSet::~ZpPointSet() { releasePointSet(); }

void ZpPointSet::releasePointSet() {
  if (pointSet_ != nullptr) pointSet_->release();
  pointSet_ = nullptr;
  setViewSerial(0);
}

uint32_t ZpPointSet::eventInChanged(short index) {
  uint32_t bits = 0;
  if (index == getID<"color">())
    bits = kColors;
  else if (index == getID<"coord">())
    bits = kCoords;
  if (bits == 0) return 0;
  nodeChanged(bits, this);
  zpRequestRedraw(this);
  return 1;
}

void ZpPointSet::buildGeometry() {
  uint32_t const bits = getChangeWord();
  if (bits == 0) return;
  ZpRenderer* const renderer = getSceneRenderer();
  KelFactory* const factory = renderer != nullptr ? renderer->getFactory() : nullptr;
  if (factory == nullptr || renderer->getView() == nullptr) {
    deferBuild(0);
    return;
  }
  setChangeWord(0);
  if (pointSet_ == nullptr) {
    pointSet_ = static_cast<KelPointSet*>(factory->create(static_cast<int>(KelObjectType::PointSet)));
    if (pointSet_ == nullptr) {
      ZpLog::postWarn(0xFFFFFFFFu, "PointSet failed to allocate memory");
      return;
    }
    setViewSerial(renderer->getViewSerial());
  }
  if ((bits & (kCoords | kColors)) == 0) return;
  ZpNodeData* const data = getNodeData();
  auto* coord = zpNodeCast<ZpCoordinate>(get<"coord">().getValue(data, getID<"coord">()));
  auto* color = zpNodeCast<ZpColor>(get<"color">().getValue(data, getID<"color">()));
  // A node taken away leaves nothing of its values behind.
  bool const removed = ((bits & kCoords) != 0 && coord == nullptr) || ((bits & kColors) != 0 && color == nullptr);
  if (removed) pointSet_->clear();
  if ((bits & kCoords) != 0 || removed) {
    KelCoordinates* const coordinates = coord != nullptr ? coord->getKelCoordinates() : nullptr;
    float const* xyz = coordinates != nullptr ? coordinates->getData() : nullptr;
    if (xyz != nullptr)
      points_.assign(xyz, xyz + 3 * static_cast<size_t>(coordinates->getCount()));
    else
      points_.clear();
    pointSet_->setCoordinates(coordinates);
  }
  // More points than colours would read past the colours: checked again after either changes.
  KelColors* colors = color != nullptr ? color->getKelColors() : nullptr;
  int const pointCount = static_cast<int>(points_.size() / 3);
  if (colors != nullptr && colors->getCount() < pointCount) {
    ZpLog::postWarn(0xFFFFFFFFu, "PointSet has too few colors (has %d, needs %d)", colors->getCount(), pointCount);
    colors = nullptr;
  }
  pointSet_->setColors(colors);
}

void ZpPointSet::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (pointSet_ == nullptr) return;
  for (size_t i = 0; i + 2 < points_.size(); i += 3) box.extend(ZptVec3f(&points_[i]));
}

void ZpPointSet::extendColBox(ZpBox3f&) {}

ZpBox3f const& ZpPointSet::getColBox() { return ZpBox3f::emptyBox(); }

void ZpPointSet::renderGeometry(ZpRenderer* renderer, ZpAppearance*) {
  if (pointSet_ != nullptr) pointSet_->render(renderer->getView());
}

void ZpPointSet::pickGeometry(ZpPickManager* manager) {
  if (manager->isCollisionPick() != 0) return;
  // Brought up to date first, so that a change since the last draw is what gets picked.
  buildGeometry();
  if (pointSet_ == nullptr) return;
  for (size_t i = 0; i + 2 < points_.size(); i += 3)
    if (manager->intersect(ZptVec3f(&points_[i])) != 0)
      manager->registerPrimitive(0, static_cast<int32_t>(i / 3), this);
}

int32_t ZpPointSet::collideGeometry(ZpCollisionManager*) { return 0; }

void ZpPointSet::destroyKelCaches() {
  releasePointSet();
  // The next point set must be given everything again.
  setChangeWord(getChangeWord() | kCoords | kColors);
  ZpNodeData* const data = getNodeData();
  if (auto* coord = zpNodeCast<ZpCoordinate>(get<"coord">().getValue(data, getID<"coord">()))) coord->destroyKelCaches();
  if (auto* color = zpNodeCast<ZpColor>(get<"color">().getValue(data, getID<"color">()))) color->destroyKelCaches();
}
