/*
 * Draws and picks polylines given by an index list over the points of a Coordinate node, with
 * optional colours. Events add to two records: request_ holds the lists still to be checked, the
 * change word the parts still to be handed to the render line set. buildGeometry works both off,
 * and unusable_ keeps the findings of the last checks in between. Rendering uses the line set as
 * last built, while picking and the box read the node's own lists after a build.
 */
#include "ZpIndexedLineSet.h"

#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelFactory.h"
#include "KelLineSet.h"
#include "SFNode.h"
#include "SField.h"
#include "ZpColor.h"
#include "ZpIndexedMesh.h"
#include "ZpCoordinate.h"
#include "ZpLog.h"
#include "ZpMeshFields.h"
#include "ZpNodeCast.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpPickManager.h"
#include "ZpRenderer.h"
#include "ZpSceneRedraw.h"

namespace {

// Constructing this object at static initialization is what registers the factory function.
ZpNodeFactoryRegistration const registerIndexedLineSet{"createZpIndexedLineSet", &createZpIndexedLineSet};

using Check = ZpIndexListCheck;

// The parts a line set has.
constexpr uint32_t kLineSetBits = Check::kColors | Check::kCoords | Check::kCoordIndex | Check::kColorIndex;

// An empty span may still carry a non-null pointer; this makes an empty list look the same as the
// nullptr and 0 used for clearing.
int32_t const* values(std::span<int32_t const> list) { return list.empty() ? nullptr : list.data(); }
int length(std::span<int32_t const> list) { return static_cast<int>(list.size()); }

}  // namespace

ZpNode* createZpIndexedLineSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpIndexedLineSet::create(data, proto, sceneManager);
}

ZpIndexedLineSet::ZpIndexedLineSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                                   unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

// The node holds its own reference to the line set and has to give it back.
ZpIndexedLineSet::~ZpIndexedLineSet() { releaseLineSet(); }

// May be called with no line set, and repeatedly, since the pointer is cleared after the release.
// The view serial belongs to the line set and goes with it.
void ZpIndexedLineSet::releaseLineSet() {
  if (lineSet_ != nullptr) lineSet_->release();
  lineSet_ = nullptr;
  setViewSerial(0);
}

// Only four events concern a line set. An index event passes its field and the target field on,
// and a result of 0 ends it without a redraw.
uint32_t ZpIndexedLineSet::eventInChanged(short index) {
  ZpNodeData* const data = getNodeData();
  uint32_t bits = 0;
  if (index == getID<"set_colorIndex">())
    bits = zpTakeIndexEvent(get<"set_colorIndex">(), data, index, get<"colorIndex">(), Check::kColorIndex);
  else if (index == getID<"set_coordIndex">())
    bits = zpTakeIndexEvent(get<"set_coordIndex">(), data, index, get<"coordIndex">(), Check::kCoordIndex);
  else if (index == getID<"color">())
    bits = Check::kColors;
  else if (index == getID<"coord">())
    bits = Check::kCoords;
  if (bits == 0) return 0;
  nodeChanged(bits, this);
  zpRequestRedraw(this);
  return 1;
}

// The mask 0x7F8 keeps just the part bits, so a change of another kind cannot leave request_
// non-zero and force a check for nothing.
void ZpIndexedLineSet::nodeChanged(uint32_t bits, ZpNode* source) {
  request_ |= bits & Check::kAll;
  ZpGeometryNode::nodeChanged(bits, source);
}

// Runs the requested passes over the current fields and updates unusable_. False means that
// coordIndex is empty and there is nothing to draw; other faults show only in unusable_.
bool ZpIndexedLineSet::check() {
  ZpNodeData* const data = getNodeData();
  Check::Input in;
  in.request = request_;
  in.coordIndex = zpIndexList(get<"coordIndex">());
  if (auto* coord = zpNodeCast<ZpCoordinate>(get<"coord">().getValue(data, getID<"coord">()))) {
    KelCoordinates* const array = coord->getKelCoordinates();
    // Three cases are kept apart: no node, a node without an array, and a node with an array of
    // zero or more points.
    in.coordsPresent = true;
    in.coordsNoArray = array == nullptr;
    in.points = array != nullptr ? array->getCount() : 0;
  }
  if (auto* color = zpNodeCast<ZpColor>(get<"color">().getValue(data, getID<"color">()))) {
    KelColors* const array = color->getKelColors();
    // The values follow the member order of Data: present, noArray, count, index, perVertex.
    // Without a colour node the defaults stay, with present false.
    in.colors = {true, array == nullptr, array != nullptr ? array->getCount() : 0, zpIndexList(get<"colorIndex">()),
                 get<"colorPerVertex">().getLocalValue()};
  }
  // Cleared whatever the outcome, so each change is checked and reported once.
  request_ = 0;
  return Check(Check::kLineSet).run(in, unusable_);
}

// Hands over only the parts whose bits are set and clears each bit as it goes. The word is cut to
// the four parts of a line set, 0x198, but the early return looks at the whole word.
void ZpIndexedLineSet::buildGeometry() {
  uint32_t word = getChangeWord() & kLineSetBits;
  if (getChangeWord() == 0) return;
  setChangeWord(word);
  ZpRenderer* const renderer = getSceneRenderer();
  KelFactory* const factory = renderer != nullptr ? renderer->getFactory() : nullptr;
  // The test comes before check(), so request_ survives until a build that has a view and can get
  // arrays from the property nodes.
  if (factory == nullptr || renderer->getView() == nullptr) {
    deferBuild(0);
    return;
  }
  // check() has to run before unusable_ is read, since it is what brings that word up to date. The
  // limit is measured by the length of the list, closing entries included.
  bool const drawable = request_ == 0 || check();
  if (!drawable || (unusable_ & Check::kCoords) != 0 ||
      !withinVertexLimit("IndexedLineSet", static_cast<int64_t>(zpIndexList(get<"coordIndex">()).size()))) {
    releaseLineSet();
    releaseVertices();
    invalidateBBox();
    // As for face sets: the mending event must reach the Shape again.
    setChangeWord(0);
    return;
  }
  if (lineSet_ == nullptr) {
    lineSet_ = static_cast<KelLineSet*>(factory->create(static_cast<int>(KelObjectType::LineSet)));
    if (lineSet_ == nullptr) {
      ZpLog::postWarn(0xFFFFFFFFu, "IndexedLineSet failed to allocate memory");
      return;
    }
    // Records which view the line set was made for; releaseLineSet sets it back to 0.
    setViewSerial(renderer->getViewSerial());
    lineSet_->setFlags(get<"colorPerVertex">().getLocalValue() ? KelLineSet::kColorPerVertex : 0,
                       KelLineSet::kColorPerVertex);
    // A new line set has nothing yet, whatever changed since the last one.
    word = kLineSetBits;
  }
  ZpNodeData* const data = getNodeData();
  if (auto* coord = zpNodeCast<ZpCoordinate>(get<"coord">().getValue(data, getID<"coord">()))) {
    if ((word & Check::kCoords) != 0) {
      word &= ~Check::kCoords;
      lineSet_->setCoordinates(coord->getKelCoordinates());
    }
    if ((word & Check::kCoordIndex) != 0) {
      word &= ~Check::kCoordIndex;
      std::span<int32_t const> const coordIndex = zpIndexList(get<"coordIndex">());
      lineSet_->setCoordIndex(values(coordIndex), length(coordIndex));
    }
  } else {
    // Both bits are set again so that a Coordinate node arriving later gets its points and the
    // index list handed over, even if only one of the two changed.
    lineSet_->setCoordinates(nullptr);
    lineSet_->setCoordIndex(nullptr, 0);
    word |= Check::kCoords | Check::kCoordIndex;
  }
  auto* color = zpNodeCast<ZpColor>(get<"color">().getValue(data, getID<"color">()));
  // Unusable colours are treated like absent ones, and the lines are still built.
  if (color != nullptr && (unusable_ & Check::kColors) == 0) {
    if ((word & Check::kColors) != 0) {
      word &= ~Check::kColors;
      lineSet_->setColors(color->getKelColors());
    }
    if ((word & Check::kColorIndex) != 0) {
      word &= ~Check::kColorIndex;
      std::span<int32_t const> const colorIndex = zpIndexList(get<"colorIndex">());
      lineSet_->setColorIndex(values(colorIndex), length(colorIndex));
    }
  } else {
    lineSet_->setColors(nullptr);
    lineSet_->setColorIndex(nullptr, 0);
    // With points but no colours a first build goes from 0x198 to 0x108. These bits stay pending,
    // so the next build comes past the early return and clears the colours again.
    word |= Check::kColors | Check::kColorIndex;
  }
  setChangeWord(word);
}

// Measures the points that the index list names, and only when the build has left a line set.
void ZpIndexedLineSet::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (lineSet_ == nullptr) return;
  auto* coord = zpNodeCast<ZpCoordinate>(get<"coord">().getValue(getNodeData(), getID<"coord">()));
  if (coord == nullptr) return;
  ZpIndexedMesh::extendByPoints(box, coord->getKelCoordinates(), zpIndexList(get<"coordIndex">()));
}

// Lines take no part in collision: this adds nothing, getColBox answers the empty box and
// collideGeometry returns 0.
void ZpIndexedLineSet::extendColBox(ZpBox3f&) {}

ZpBox3f const& ZpIndexedLineSet::getColBox() { return ZpBox3f::emptyBox(); }

// Does not build; without a line set nothing is drawn.
void ZpIndexedLineSet::renderGeometry(ZpRenderer* renderer, ZpAppearance*) {
  if (lineSet_ != nullptr) lineSet_->render(renderer->getView());
}

// Tests each pair of neighbouring entries as one segment. For 0 1 2 -1 3 4 the pairs at 0, 1 and 4
// are tested, and those that touch the -1 are skipped, so separate polylines are not joined.
void ZpIndexedLineSet::pickGeometry(ZpPickManager* manager) {
  if (manager->isCollisionPick() != 0) return;
  buildGeometry();
  if (lineSet_ == nullptr) return;
  // Read from the current list and points, never from storage an event may have moved.
  auto* coord = zpNodeCast<ZpCoordinate>(get<"coord">().getValue(getNodeData(), getID<"coord">()));
  KelCoordinates* const array = coord != nullptr ? coord->getKelCoordinates() : nullptr;
  float const* xyz = array != nullptr ? array->getData() : nullptr;
  // Without point data the count is 0, so the range test below rejects every pair before xyz is
  // used.
  int const points = xyz != nullptr ? array->getCount() : 0;
  std::span<int32_t const> const coordIndex = zpIndexList(get<"coordIndex">());
  // Written as i + 1 < size because size() - 1 would wrap round for an empty list.
  for (size_t i = 0; i + 1 < coordIndex.size(); ++i) {
    int32_t const a = coordIndex[i];
    int32_t const b = coordIndex[i + 1];
    if (a < 0 || b < 0 || a >= points || b >= points) continue;
    // Points are packed as three floats each, so point 2 starts at xyz + 6.
    ZptVec3f const from(xyz + 3 * static_cast<size_t>(a));
    ZptVec3f const to(xyz + 3 * static_cast<size_t>(b));
    // The segment is registered under the list position of its first entry, not under a polyline
    // number.
    if (manager->intersect(from, to) != 0) manager->registerPrimitive(static_cast<int32_t>(i), 0, this);
  }
}

int32_t ZpIndexedLineSet::collideGeometry(ZpCollisionManager*) { return 0; }

// The line set goes before the arrays it was given. The rebuild bits then make the next build
// check the lists and create everything anew.
void ZpIndexedLineSet::destroyKelCaches() {
  releaseLineSet();
  nodeChanged(kRebuild, this);
  ZpNodeData* const data = getNodeData();
  if (auto* coord = zpNodeCast<ZpCoordinate>(get<"coord">().getValue(data, getID<"coord">()))) coord->destroyKelCaches();
  if (auto* color = zpNodeCast<ZpColor>(get<"color">().getValue(data, getID<"color">()))) color->destroyKelCaches();
}
