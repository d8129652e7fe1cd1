/*
 * Keeps a render point set in step with a Coordinate and a Color node, and answers box and pick
 * queries from the same points. An event sets change bits, and buildGeometry() consumes them and
 * refills the point set. Box and pick queries build first, while drawing takes what the last build
 * left. The box, the picking and the colour count read the points through coordinates_, the array
 * last handed over, and not through the node.
 */
#include "ZpPointSet.h"

#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelFactory.h"
#include "KelObject.h"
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

constexpr uint32_t kCoords = ZpGeometryNode::kCoordinates;

}  // namespace

ZpNode* createZpPointSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpPointSet::create(data, proto, sceneManager);
}

ZpPointSet::ZpPointSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

ZpPointSet::~ZpPointSet() { releasePointSet(); }

// Can be called again at no cost: the pointer is null after the first call, so the reference is
// given back once.
void ZpPointSet::releasePointSet() {
  if (pointSet_ != nullptr) pointSet_->release();
  pointSet_ = nullptr;
  kelHold(coordinates_, static_cast<KelCoordinates*>(nullptr));
  setViewSerial(0);
}

std::span<float const> ZpPointSet::points() const {
  float const* xyz = coordinates_ != nullptr ? coordinates_->getData() : nullptr;
  if (xyz == nullptr) return {};
  // The span counts floats, not points: 12 points give 36. It is a view into the held array, so it
  // must not be kept across a build or release.
  return {xyz, 3 * static_cast<size_t>(coordinates_->getCount())};
}

uint32_t ZpPointSet::eventInChanged(short index) {
  uint32_t bits = 0;
  if (index == getID<"color">())
    bits = kColors;
  else if (index == getID<"coord">())
    bits = kCoords;
  // An event for neither field changes nothing and asks for no redraw.
  if (bits == 0) return 0;
  nodeChanged(bits, this);
  zpRequestRedraw(this);
  return 1;
}

void ZpPointSet::buildGeometry() {
  uint32_t const bits = getChangeWord();
  // Makes the calls from the box and pick queries cheap when nothing has changed.
  if (bits == 0) return;
  ZpRenderer* const renderer = getSceneRenderer();
  KelFactory* const factory = renderer != nullptr ? renderer->getFactory() : nullptr;
  // Tested before the change word is cleared, so the pending bits are not lost for want of a
  // renderer or view.
  if (factory == nullptr || renderer->getView() == nullptr) {
    deferBuild(0);
    return;
  }
  setChangeWord(0);
  ZpNodeData* const data = getNodeData();
  auto* coord = zpNodeCast<ZpCoordinate>(get<"coord">().getValue(data, getID<"coord">()));
  auto* color = zpNodeCast<ZpColor>(get<"color">().getValue(data, getID<"color">()));
  // Counted before any array is made of them.
  if (!withinVertexLimit("PointSet", coord != nullptr ? coord->getPointCount() : 0)) {
    // The old points must not stay on screen. Both bits are set again because the next point set
    // starts empty and needs coordinates and colours alike.
    releasePointSet();
    setChangeWord(kCoords | kColors);
    return;
  }
  if (pointSet_ == nullptr) {
    pointSet_ = static_cast<KelPointSet*>(factory->create(static_cast<int>(KelObjectType::PointSet)));
    if (pointSet_ == nullptr) {
      ZpLog::postWarn(0xFFFFFFFFu, "PointSet failed to allocate memory");
      return;
    }
    setViewSerial(renderer->getViewSerial());
  }
  if ((bits & (kCoords | kColors)) == 0) return;
  // A node taken away leaves nothing of its values behind.
  bool const removed = ((bits & kCoords) != 0 && coord == nullptr) || ((bits & kColors) != 0 && color == nullptr);
  if (removed) pointSet_->clear();
  // After a clear() the coordinates are handed over again even if only the Color node went: bits
  // of kColors with a null color make removed true.
  if ((bits & kCoords) != 0 || removed) {
    KelCoordinates* const coordinates = coord != nullptr ? coord->getKelCoordinates() : nullptr;
    // Swapped before the colours are looked at, because points() below counts what coordinates_
    // holds.
    kelHold(coordinates_, coordinates);
    pointSet_->setCoordinates(coordinates);
  }
  // More points than colours would read past the colours: checked again after either changes.
  KelColors* colors = color != nullptr ? color->getKelColors() : nullptr;
  // With 12 points, 10 colours are refused and the points are drawn uncoloured, while 12 or more
  // are accepted.
  int const pointCount = static_cast<int>(points().size() / 3);
  if (colors != nullptr && colors->getCount() < pointCount) {
    ZpLog::postWarn(0xFFFFFFFFu, "PointSet has too few colors (has %d, needs %d)", colors->getCount(), pointCount);
    colors = nullptr;
  }
  // Set in each build that gets this far, also when only the coordinates changed: fewer points can
  // make a refused colour list long enough again.
  pointSet_->setColors(colors);
}

void ZpPointSet::extendBBox(ZpBox3f& box) {
  // The box is often asked for before the first draw, so pending changes are built here.
  buildGeometry();
  if (pointSet_ == nullptr) return;
  std::span<float const> const xyz = points();
  for (size_t i = 0; i + 2 < xyz.size(); i += 3) box.extend(ZptVec3f(&xyz[i]));
}

void ZpPointSet::extendColBox(ZpBox3f&) {}

ZpBox3f const& ZpPointSet::getColBox() { return ZpBox3f::emptyBox(); }

void ZpPointSet::renderGeometry(ZpRenderer* renderer, ZpAppearance*) {
  // Builds nothing itself; without a point set it draws nothing.
  if (pointSet_ != nullptr) pointSet_->render(renderer->getView());
}

void ZpPointSet::pickGeometry(ZpPickManager* manager) {
  if (manager->isCollisionPick() != 0) return;
  // Brought up to date first, so that a change since the last draw is what gets picked.
  buildGeometry();
  if (pointSet_ == nullptr) return;
  std::span<float const> const xyz = points();
  // i steps through floats, so a hit at i = 6 registers point 2. Each point hit is registered, not
  // just the first.
  for (size_t i = 0; i + 2 < xyz.size(); i += 3)
    if (manager->intersect(ZptVec3f(&xyz[i])) != 0)
      manager->registerPrimitive(0, static_cast<int32_t>(i / 3), this);
}

int32_t ZpPointSet::collideGeometry(ZpCollisionManager*) { return 0; }

void ZpPointSet::destroyKelCaches() {
  // Lets go of the point set and the held array first, then has the nodes drop their own caches.
  releasePointSet();
  // The next point set must be given everything again.
  setChangeWord(getChangeWord() | kCoords | kColors);
  ZpNodeData* const data = getNodeData();
  if (auto* coord = zpNodeCast<ZpCoordinate>(get<"coord">().getValue(data, getID<"coord">()))) coord->destroyKelCaches();
  if (auto* color = zpNodeCast<ZpColor>(get<"color">().getValue(data, getID<"color">()))) color->destroyKelCaches();
}
