/*
 * Carries out events, checks, builds, boxes and cache release once for a node class C and the
 * Coordinate type of its points. Each change takes the same path: eventInChanged makes part bits,
 * nodeChanged records them, and buildGeometry checks the lists, tests the vertex limit and applies
 * the changed parts to the face set. The normal fields are compiled in only where C declares them,
 * through hasNormals(). The bodies live in this source file, so the instantiations at its end
 * decide which node classes can use them.
 */
#include "ZpIndexedFaceSetBase.h"

#include "SFNode.h"
#include "SField.h"
#include "ZpColor.h"
#include "ZpCoordinate.h"
#include "ZpCoordinate2D.h"
#include "ZpIndexedFaceSet.h"
#include "ZpIndexedFaceSet2D.h"
#include "ZpLog.h"
#include "ZpMeshFields.h"
#include "ZpNodeCast.h"
#include "ZpNormal.h"
#include "ZpRenderer.h"
#include "ZpSceneRedraw.h"
#include "ZpTextureCoordinate.h"

namespace {

// The vertices the polygons of an index list make once cut into triangles.
int64_t triangulatedVertices(std::span<int32_t const> coordIndex) {
  // Counting in 64 bits keeps the threefold sum of a very long list from overflowing. A polygon of
  // n corners makes n - 2 triangles: for 0 1 2 3 -1 4 5 6 the first gives 3 * 2 = 6, the open one
  // at the end 3 * 1 = 3, together 9.
  int64_t vertices = 0;
  int64_t corners = 0;
  for (int32_t const entry : coordIndex) {
    if (entry >= 0) {
      ++corners;
      continue;
    }
    // Fewer than three corners make no triangle; the test also keeps the term from going negative,
    // as for two negative entries in a row, where corners is 0.
    if (corners >= 3) vertices += 3 * (corners - 2);
    corners = 0;
  }
  // The last polygon needs no closing negative entry, so what is still being counted is added
  // here.
  if (corners >= 3) vertices += 3 * (corners - 2);
  return vertices;
}

}  // namespace

// A name the table lacks gives a position that is not below count. The answer is a compile-time
// constant, which the if constexpr branches below depend on.
template <typename C, typename Coordinate>
constexpr bool ZpIndexedFaceSetBase<C, Coordinate>::hasNormals() {
  return ZpNodeLayout<C>::find("normal") < ZpNodeLayout<C>::count;
}

// Gives 1 when the event changed a part and 0 otherwise. A new index field needs a branch here
// with its own part bit, or its change would never reach the check.
template <typename C, typename Coordinate>
uint32_t ZpIndexedFaceSetBase<C, Coordinate>::eventInChanged(short index) {
  using Check = ZpIndexListCheck;
  ZpNodeData* const data = this->getNodeData();
  uint32_t bits = 0;
  if (index == this->template getID<"set_colorIndex">())
    bits = zpTakeIndexEvent(this->template get<"set_colorIndex">(), data, index, this->template get<"colorIndex">(),
                            Check::kColorIndex);
  else if (index == this->template getID<"set_coordIndex">())
    bits = zpTakeIndexEvent(this->template get<"set_coordIndex">(), data, index, this->template get<"coordIndex">(),
                            Check::kCoordIndex);
  else if (index == this->template getID<"set_texCoordIndex">())
    bits = zpTakeIndexEvent(this->template get<"set_texCoordIndex">(), data, index,
                            this->template get<"texCoordIndex">(), Check::kTexCoordIndex);
  else if (index == this->template getID<"color">())
    bits = Check::kColors;
  else if (index == this->template getID<"coord">())
    bits = Check::kCoords;
  else if (index == this->template getID<"texCoord">())
    bits = Check::kTexCoords;
  // For a C without normals this block is not instantiated, so getID is never asked for a name the
  // field table does not have. It can follow the chain above because it sets bits only for its own
  // two events.
  if constexpr (hasNormals()) {
    if (index == this->template getID<"set_normalIndex">())
      bits = zpTakeIndexEvent(this->template get<"set_normalIndex">(), data, index,
                              this->template get<"normalIndex">(), Check::kNormalIndex);
    else if (index == this->template getID<"normal">())
      bits = Check::kNormals;
  }
  if (bits == 0) return 0;
  nodeChanged(bits, this);
  zpRequestRedraw(this);
  return 1;
}

// The same bits feed two records, the checks mesh_ still owes and the parts the geometry must
// rebuild.
template <typename C, typename Coordinate>
void ZpIndexedFaceSetBase<C, Coordinate>::nodeChanged(uint32_t bits, ZpNode* source) {
  mesh_.request(bits);
  ZpGeometryNode::nodeChanged(bits, source);
}

// The spans point into the fields and the arrays stay with their nodes, so the result is used
// within one build. Where C has no normals, their entries keep the defaults of Sources.
template <typename C, typename Coordinate>
ZpIndexedMesh::Sources ZpIndexedFaceSetBase<C, Coordinate>::sources() {
  ZpNodeData* const data = this->getNodeData();
  ZpIndexedMesh::Sources s;
  s.coordIndex = zpIndexList(this->template get<"coordIndex">());
  s.colorIndex = zpIndexList(this->template get<"colorIndex">());
  s.texCoordIndex = zpIndexList(this->template get<"texCoordIndex">());
  s.colorPerVertex = this->template get<"colorPerVertex">().getLocalValue();
  if (auto* coord = zpNodeCast<Coordinate>(this->template get<"coord">().getValue(data, this->template getID<"coord">()))) {
    s.hasCoords = true;
    s.coords = coord->getKelCoordinates();
  }
  if constexpr (hasNormals()) {
    s.normalIndex = zpIndexList(this->template get<"normalIndex">());
    s.normalPerVertex = this->template get<"normalPerVertex">().getLocalValue();
    if (auto* normal =
            zpNodeCast<ZpNormal>(this->template get<"normal">().getValue(data, this->template getID<"normal">()))) {
      s.hasNormals = true;
      s.normals = normal->getKelNormals();
    }
  }
  if (auto* color = zpNodeCast<ZpColor>(this->template get<"color">().getValue(data, this->template getID<"color">()))) {
    s.hasColors = true;
    s.colors = color->getKelColors();
  }
  if (auto* texCoord = zpNodeCast<ZpTextureCoordinate>(
          this->template get<"texCoord">().getValue(data, this->template getID<"texCoord">()))) {
    s.hasTexCoords = true;
    s.texCoords = texCoord->getKelTexCoords();
  }
  return s;
}

template <typename C, typename Coordinate>
void ZpIndexedFaceSetBase<C, Coordinate>::buildGeometry() {
  if (this->getChangeWord() == 0) return;
  // Without a view nothing can be made, and the property nodes would answer no arrays.
  ZpRenderer* const renderer = this->getSceneRenderer();
  if (renderer == nullptr || renderer->getFactory() == nullptr || renderer->getView() == nullptr) {
    this->deferBuild(0);
    return;
  }
  ZpIndexedMesh::Sources const s = sources();
  // The order matters: check() renews what coordsUnusable() answers, so it has to run first when a
  // request is pending.
  bool const drawable = !mesh_.checkPending() || mesh_.check(s);
  if (!drawable || mesh_.coordsUnusable()) {
    this->releaseFaceSet();
    this->releaseVertices();
    this->invalidateBBox();
    // The check has seen every change so far; the event that mends the lists must add its
    // bits again, so that it reaches the Shape and the boxes above it.
    this->setChangeWord(0);
    return;
  }
  // The limit is tested only after the check has passed. It counts triangle vertices, not list
  // entries: a lone quad 0 1 2 3 -1 counts as 6.
  if (!this->withinVertexLimit(C::kNodeName, triangulatedVertices(s.coordIndex))) {
    this->releaseFaceSet();
    this->invalidateBBox();
    // With the word at 0 later builds return at once, so the list is not counted again until a
    // change adds bits.
    this->setChangeWord(0);
    return;
  }
  if (this->getFaceSet() == nullptr) {
    // The flags come from C, because the node kinds differ in which of the five bits they may set.
    // Both failures return with the change word kept, so the next build makes a new attempt.
    switch (this->createFaceSet(static_cast<C const*>(this)->faceSetFlags(), 31)) {
    case ZpFaceSetGeometry::Creation::Made: break;
    case ZpFaceSetGeometry::Creation::NoRenderer: return;
    case ZpFaceSetGeometry::Creation::Refused:
      ZpLog::postWarn(0xFFFFFFFFu, "%s could not allocate memory", C::kNodeName);
      return;
    }
    // Nothing has been handed to the new face set yet, so all parts count as changed.
    this->setChangeWord(ZpGeometryNode::kRebuild);
  }
  uint32_t word = this->getChangeWord();
  float creaseAngle = 0.0f;
  // Without normals there is no creaseAngle field to read, and the angle stays 0.
  if constexpr (hasNormals()) creaseAngle = this->template get<"creaseAngle">().getLocalValue();
  mesh_.apply(this->getFaceSet(), s, word, hasNormals(), creaseAngle);
  this->setChangeWord(word);
}

// The build comes first so that the face set reflects the current lists; if it ended without one,
// the box gains nothing.
template <typename C, typename Coordinate>
void ZpIndexedFaceSetBase<C, Coordinate>::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (this->getFaceSet() == nullptr) return;
  auto* coord =
      zpNodeCast<Coordinate>(this->template get<"coord">().getValue(this->getNodeData(), this->template getID<"coord">()));
  if (coord == nullptr) return;
  // 2D points reach the array as (x, y, 0).
  ZpIndexedMesh::extendByPoints(box, coord->getKelCoordinates(), zpIndexList(this->template get<"coordIndex">()));
}

// Releases the geometry's caches before those of the property nodes. Absent nodes are skipped
// through the null result of the cast.
template <typename C, typename Coordinate>
void ZpIndexedFaceSetBase<C, Coordinate>::destroyKelCaches() {
  ZpFaceSetGeometry::destroyKelCaches();
  ZpNodeData* const data = this->getNodeData();
  if (auto* coord = zpNodeCast<Coordinate>(this->template get<"coord">().getValue(data, this->template getID<"coord">())))
    coord->destroyKelCaches();
  if (auto* texCoord = zpNodeCast<ZpTextureCoordinate>(
          this->template get<"texCoord">().getValue(data, this->template getID<"texCoord">())))
    texCoord->destroyKelCaches();
  if constexpr (hasNormals()) {
    if (auto* normal =
            zpNodeCast<ZpNormal>(this->template get<"normal">().getValue(data, this->template getID<"normal">())))
      normal->destroyKelCaches();
  }
  if (auto* color = zpNodeCast<ZpColor>(this->template get<"color">().getValue(data, this->template getID<"color">())))
    color->destroyKelCaches();
}

// A further node class needs its own line here, or its use of these members fails to link.
template class ZpIndexedFaceSetBase<ZpIndexedFaceSet, ZpCoordinate>;
template class ZpIndexedFaceSetBase<ZpIndexedFaceSet2D, ZpCoordinate2D>;
