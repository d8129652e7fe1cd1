/*
 * Turns the fields of an indexed polygon node into a render face set and carries later changes
 * over to it. An event becomes part bits in eventInChanged, and nodeChanged gives them both to
 * mesh_, for the next check, and to the geometry base. The event code itself builds nothing:
 * buildGeometry later collects the fields through sources(), lets mesh_ check what is pending and
 * passes the result on through mesh_.apply. Whether a face set exists afterwards tells extendBBox
 * if there is anything to measure.
 */
#include "ZpIndexedFaceSet.h"

#include "KelFaceSet.h"
#include "MFInt32.h"
#include "SFNode.h"
#include "SField.h"
#include "ZpColor.h"
#include "ZpCoordinate.h"
#include "ZpMeshFields.h"
#include "ZpNodeCast.h"
#include "ZpRenderer.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpNormal.h"
#include "ZpSceneRedraw.h"
#include "ZpTextureCoordinate.h"

namespace {

// The constructor of this object runs at static initialization, so nothing else here has to call
// for the registration.
ZpNodeFactoryRegistration const registerIndexedFaceSet{"createZpIndexedFaceSet", &createZpIndexedFaceSet};

using Check = ZpIndexListCheck;

}  // namespace

ZpNode* createZpIndexedFaceSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpIndexedFaceSet::create(data, proto, sceneManager);
}

ZpIndexedFaceSet::ZpIndexedFaceSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                                   unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

// Answers 1 for a change taken and 0 when no bits result. An index event goes through
// zpTakeIndexEvent with both the event field and the field it sets; a node event needs only its
// part bit, since sources() reads the node fields afresh.
uint32_t ZpIndexedFaceSet::eventInChanged(short index) {
  ZpNodeData* const data = getNodeData();
  uint32_t bits = 0;
  if (index == getID<"set_colorIndex">())
    bits = zpTakeIndexEvent(get<"set_colorIndex">(), data, index, get<"colorIndex">(), Check::kColorIndex);
  else if (index == getID<"set_coordIndex">())
    bits = zpTakeIndexEvent(get<"set_coordIndex">(), data, index, get<"coordIndex">(), Check::kCoordIndex);
  else if (index == getID<"set_normalIndex">())
    bits = zpTakeIndexEvent(get<"set_normalIndex">(), data, index, get<"normalIndex">(), Check::kNormalIndex);
  else if (index == getID<"set_texCoordIndex">())
    bits = zpTakeIndexEvent(get<"set_texCoordIndex">(), data, index, get<"texCoordIndex">(), Check::kTexCoordIndex);
  else if (index == getID<"color">())
    bits = Check::kColors;
  else if (index == getID<"coord">())
    bits = Check::kCoords;
  else if (index == getID<"normal">())
    bits = Check::kNormals;
  else if (index == getID<"texCoord">())
    bits = Check::kTexCoords;
  if (bits == 0) return 0;
  nodeChanged(bits, this);
  zpRequestRedraw(this);
  return 1;
}

// Both calls are needed, because the check and the build keep separate accounts: buildGeometry
// asks checkPending() for the one and getChangeWord() for the other.
void ZpIndexedFaceSet::nodeChanged(uint32_t bits, ZpNode* source) {
  mesh_.request(bits);
  ZpGeometryNode::nodeChanged(bits, source);
}

// With all five fields at their TRUE defaults the result is 1 + 2 + 4 + 8 + 16 = 31. No branch of
// eventInChanged touches these fields, so the flags are only needed when a face set is created.
int ZpIndexedFaceSet::faceSetFlags() const {
  int flags = 0;
  if (get<"convex">().getLocalValue()) flags |= KelFaceSet::kConvex;
  if (get<"ccw">().getLocalValue()) flags |= KelFaceSet::kCounterClockwise;
  if (get<"solid">().getLocalValue()) flags |= KelFaceSet::kSolid;
  if (get<"colorPerVertex">().getLocalValue()) flags |= KelFaceSet::kColorPerVertex;
  if (get<"normalPerVertex">().getLocalValue()) flags |= KelFaceSet::kNormalPerVertex;
  return flags;
}

// The index lists are views of the fields' own storage, so the result serves the build at hand and
// must not be kept across an event.
ZpIndexedMesh::Sources ZpIndexedFaceSet::sources() {
  ZpNodeData* const data = getNodeData();
  ZpIndexedMesh::Sources s;
  s.coordIndex = zpIndexList(get<"coordIndex">());
  s.normalIndex = zpIndexList(get<"normalIndex">());
  s.colorIndex = zpIndexList(get<"colorIndex">());
  s.texCoordIndex = zpIndexList(get<"texCoordIndex">());
  s.normalPerVertex = get<"normalPerVertex">().getLocalValue();
  s.colorPerVertex = get<"colorPerVertex">().getLocalValue();
  // Presence is noted apart from the array, because a node can be there while its array is null,
  // and the check treats the two cases differently.
  if (auto* coord = zpNodeCast<ZpCoordinate>(get<"coord">().getValue(data, getID<"coord">()))) {
    s.hasCoords = true;
    s.coords = coord->getKelCoordinates();
  }
  if (auto* normal = zpNodeCast<ZpNormal>(get<"normal">().getValue(data, getID<"normal">()))) {
    s.hasNormals = true;
    s.normals = normal->getKelNormals();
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

void ZpIndexedFaceSet::buildGeometry() {
  if (getChangeWord() == 0) return;
  // Without a view nothing can be made, and the property nodes would answer no arrays.
  ZpRenderer* const renderer = getSceneRenderer();
  // Leaving before sources() also keeps the pending check for a build that has a view.
  if (renderer == nullptr || renderer->getFactory() == nullptr || renderer->getView() == nullptr) {
    deferBuild(0);
    return;
  }
  ZpIndexedMesh::Sources const s = sources();
  // The check runs only when something is pending; otherwise the finding of the last one, held in
  // mesh_, still counts.
  bool const drawable = !mesh_.checkPending() || mesh_.check(s);
  if (!drawable || mesh_.coordsUnusable()) {
    releaseFaceSet();
    invalidateBBox();
    return;
  }
  if (getFaceSet() == nullptr) {
    // The two failing cases leave the change word as it was, so a later build tries again.
    switch (createFaceSet(faceSetFlags(), 31)) {
    case Creation::Made: break;
    case Creation::NoRenderer: return;
    case Creation::Refused:
      ZpLog::postWarn(0xFFFFFFFFu, "IndexedFaceSet could not allocate memory");
      return;
    }
    // A new face set has received no part yet, so even a lone colour change must grow into a full
    // rebuild before the word is read below.
    setChangeWord(kRebuild);
  }
  uint32_t word = getChangeWord();
  mesh_.apply(getFaceSet(), s, word, true, get<"creaseAngle">().getLocalValue());
  setChangeWord(word);
}

// Building first brings the face set up to date; without one the box stays as it was, so
// undrawable polygons add nothing to it.
void ZpIndexedFaceSet::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (getFaceSet() == nullptr) return;
  auto* coord = zpNodeCast<ZpCoordinate>(get<"coord">().getValue(getNodeData(), getID<"coord">()));
  if (coord == nullptr) return;
  ZpIndexedMesh::extendByPoints(box, coord->getKelCoordinates(), zpIndexList(get<"coordIndex">()));
}

// The geometry's own caches go first, then those of each property node the fields hold; a field
// whose cast gives null is passed over.
void ZpIndexedFaceSet::destroyKelCaches() {
  ZpFaceSetGeometry::destroyKelCaches();
  ZpNodeData* const data = getNodeData();
  if (auto* coord = zpNodeCast<ZpCoordinate>(get<"coord">().getValue(data, getID<"coord">()))) coord->destroyKelCaches();
  if (auto* texCoord = zpNodeCast<ZpTextureCoordinate>(get<"texCoord">().getValue(data, getID<"texCoord">())))
    texCoord->destroyKelCaches();
  if (auto* normal = zpNodeCast<ZpNormal>(get<"normal">().getValue(data, getID<"normal">()))) normal->destroyKelCaches();
  if (auto* color = zpNodeCast<ZpColor>(get<"color">().getValue(data, getID<"color">()))) color->destroyKelCaches();
}
