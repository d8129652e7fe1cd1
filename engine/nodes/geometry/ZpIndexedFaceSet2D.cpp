/*
 * Builds and updates the render face set of a polygon node whose points lie in a plane. Events are
 * reduced to part bits, which go to mesh_ for checking and to the geometry base for rebuilding;
 * buildGeometry then gathers the fields, checks them and applies them to the face set. Normals
 * play no part on this path: no event yields their bits, sources() leaves their entries at the
 * defaults and apply is told to do without them.
 */
#include "ZpIndexedFaceSet2D.h"

#include "KelFaceSet.h"
#include "SFNode.h"
#include "SField.h"
#include "ZpColor.h"
#include "ZpCoordinate2D.h"
#include "ZpLog.h"
#include "ZpMeshFields.h"
#include "ZpNodeCast.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpSceneRedraw.h"
#include "ZpTextureCoordinate.h"

namespace {

// Registration happens as a side effect of constructing this object at static initialization.
ZpNodeFactoryRegistration const registerIndexedFaceSet2D{"createZpIndexedFaceSet2D", &createZpIndexedFaceSet2D};

using Check = ZpIndexListCheck;

}  // namespace

ZpNode* createZpIndexedFaceSet2D(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpIndexedFaceSet2D::create(data, proto, sceneManager);
}

ZpIndexedFaceSet2D::ZpIndexedFaceSet2D(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                                       unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

// An event that matches no branch leaves bits at 0 and ends with answer 0, without a redraw. For
// the index events the bits are whatever zpTakeIndexEvent returns, so it too can end the matter
// there.
uint32_t ZpIndexedFaceSet2D::eventInChanged(short index) {
  ZpNodeData* const data = getNodeData();
  uint32_t bits = 0;
  if (index == getID<"set_colorIndex">())
    bits = zpTakeIndexEvent(get<"set_colorIndex">(), data, index, get<"colorIndex">(), Check::kColorIndex);
  else if (index == getID<"set_coordIndex">())
    bits = zpTakeIndexEvent(get<"set_coordIndex">(), data, index, get<"coordIndex">(), Check::kCoordIndex);
  else if (index == getID<"set_texCoordIndex">())
    bits = zpTakeIndexEvent(get<"set_texCoordIndex">(), data, index, get<"texCoordIndex">(), Check::kTexCoordIndex);
  else if (index == getID<"color">())
    bits = Check::kColors;
  else if (index == getID<"coord">())
    bits = Check::kCoords;
  else if (index == getID<"texCoord">())
    bits = Check::kTexCoords;
  if (bits == 0) return 0;
  nodeChanged(bits, this);
  zpRequestRedraw(this);
  return 1;
}

// mesh_ is told before the base, so the check is already on record when the base passes the change
// on.
void ZpIndexedFaceSet2D::nodeChanged(uint32_t bits, ZpNode* source) {
  mesh_.request(bits);
  ZpGeometryNode::nodeChanged(bits, source);
}

// Both fields default to TRUE, which gives 1 + 8 = 9. The solid bit stays off, which keeps the
// polygons two-sided.
int ZpIndexedFaceSet2D::faceSetFlags() const {
  int flags = 0;
  if (get<"convex">().getLocalValue()) flags |= KelFaceSet::kConvex;
  if (get<"colorPerVertex">().getLocalValue()) flags |= KelFaceSet::kColorPerVertex;
  return flags;
}

// The lists are spans that own nothing; they hold for one build and not beyond an event that
// changes the fields.
ZpIndexedMesh::Sources ZpIndexedFaceSet2D::sources() {
  ZpNodeData* const data = getNodeData();
  ZpIndexedMesh::Sources s;
  s.coordIndex = zpIndexList(get<"coordIndex">());
  s.colorIndex = zpIndexList(get<"colorIndex">());
  s.texCoordIndex = zpIndexList(get<"texCoordIndex">());
  s.colorPerVertex = get<"colorPerVertex">().getLocalValue();
  if (auto* coord = zpNodeCast<ZpCoordinate2D>(get<"coord">().getValue(data, getID<"coord">()))) {
    s.hasCoords = true;
    // The array may be null although the node is present, so hasCoords, not the pointer, says
    // whether there is a node.
    s.coords = coord->getKelCoordinates();
  }
  if (auto* color = zpNodeCast<ZpColor>(get<"color">().getValue(data, getID<"color">()))) {
    s.hasColors = true;
    s.colors = color->getKelColors();
  }
  if (auto* texCoord = zpNodeCast<ZpTextureCoordinate>(get<"texCoord">().getValue(data, getID<"texCoord">()))) {
    s.hasTexCoords = true;
    s.texCoords = texCoord->getKelTexCoords();
  }
  return s;
}

void ZpIndexedFaceSet2D::buildGeometry() {
  if (getChangeWord() == 0) return;
  ZpRenderer* const renderer = getSceneRenderer();
  // A check made without a view would find nodes without arrays and use up the pending request, so
  // the build is put off before anything is read.
  if (renderer == nullptr || renderer->getFactory() == nullptr || renderer->getView() == nullptr) {
    deferBuild(0);
    return;
  }
  ZpIndexedMesh::Sources const s = sources();
  // With nothing pending the check is skipped, and coordsUnusable() alone decides from what was
  // found earlier.
  bool const drawable = !mesh_.checkPending() || mesh_.check(s);
  if (!drawable || mesh_.coordsUnusable()) {
    // A face set from an earlier, valid state must not go on being drawn, and the box that was
    // measured from it no longer holds.
    releaseFaceSet();
    invalidateBBox();
    return;
  }
  if (getFaceSet() == nullptr) {
    // The 31 takes in all five flag bits (1, 2, 4, 8 and 16), not just the two that faceSetFlags()
    // can set.
    switch (createFaceSet(faceSetFlags(), 31)) {
    case Creation::Made: break;
    case Creation::NoRenderer: return;
    case Creation::Refused:
      ZpLog::postWarn(0xFFFFFFFFu, "IndexedFaceSet2D could not allocate memory");
      return;
    }
    // The fresh face set is empty, so every part has to be handed over, whatever the event was
    // that led here.
    setChangeWord(kRebuild);
  }
  uint32_t word = getChangeWord();
  // The false and the 0.0f stand where the 3D node passes true and its crease angle.
  mesh_.apply(getFaceSet(), s, word, false, 0.0f);
  setChangeWord(word);
}

// A missing face set after the build means there is nothing to draw, and the box is left
// untouched.
void ZpIndexedFaceSet2D::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (getFaceSet() == nullptr) return;
  auto* coord = zpNodeCast<ZpCoordinate2D>(get<"coord">().getValue(getNodeData(), getID<"coord">()));
  if (coord == nullptr) return;
  // The 2D points reach the array as (x, y, 0).
  ZpIndexedMesh::extendByPoints(box, coord->getKelCoordinates(), zpIndexList(get<"coordIndex">()));
}

// The property nodes hold caches of their own, so each one found is told as well, after the
// geometry base.
void ZpIndexedFaceSet2D::destroyKelCaches() {
  ZpFaceSetGeometry::destroyKelCaches();
  ZpNodeData* const data = getNodeData();
  if (auto* coord = zpNodeCast<ZpCoordinate2D>(get<"coord">().getValue(data, getID<"coord">())))
    coord->destroyKelCaches();
  if (auto* texCoord = zpNodeCast<ZpTextureCoordinate>(get<"texCoord">().getValue(data, getID<"texCoord">())))
    texCoord->destroyKelCaches();
  if (auto* color = zpNodeCast<ZpColor>(get<"color">().getValue(data, getID<"color">()))) color->destroyKelCaches();
}
