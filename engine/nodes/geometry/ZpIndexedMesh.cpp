/*
 * Feeds a face set from a node's lists and arrays in three steps. request() marks changed parts
 * and takes back lent index lists, check() runs the marked passes and refreshes the word of
 * unusable parts, and apply() hands over or clears each part. request_ says what must be checked
 * again, while the word given to apply() belongs to the caller and says what the face set still
 * lacks. apply() relies on the last check(), and until one has run every part counts as unusable.
 */
#include "ZpIndexedMesh.h"

#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelFaceSet.h"
#include "KelIndexLoan.h"
#include "KelNormals.h"
#include "KelTexCoords.h"
#include "ZpBox3f.h"

namespace {

using Check = ZpIndexListCheck;

int count(KelArray const* array) { return array != nullptr ? array->getCount() : 0; }

}  // namespace

// The face set was given the same shared loans and may outlive the mesh, so dropping the pointers
// would not be enough: each loan is revoked.
ZpIndexedMesh::~ZpIndexedMesh() {
  for (int kind = 0; kind < 4; ++kind) revoke(kind);
}

void ZpIndexedMesh::request(uint32_t bits) {
  // Bits that name no checked part are masked off, so a change of nothing else leaves
  // checkPending() false.
  request_ |= bits & ZpIndexListCheck::kAll;
  if ((bits & Check::kCoordIndex) != 0) revoke(KelFaceSet::kCoordIndex);
  if ((bits & Check::kNormalIndex) != 0) revoke(KelFaceSet::kNormalIndex);
  if ((bits & Check::kColorIndex) != 0) revoke(KelFaceSet::kColorIndex);
  if ((bits & Check::kTexCoordIndex) != 0) revoke(KelFaceSet::kTexCoordIndex);
}

void ZpIndexedMesh::revoke(int kind) {
  // Revoked before the pointer is dropped, since afterwards the mesh could no longer reach a loan
  // that others still hold.
  if (loans_[kind] != nullptr) loans_[kind]->revoke();
  loans_[kind].reset();
}

void ZpIndexedMesh::lend(KelFaceSet* faceSet, int kind, std::span<int32_t const> list) {
  revoke(kind);
  // An empty list makes no loan: revoke() has just left the slot null, and that null is what the
  // face set gets.
  if (!list.empty()) loans_[kind] = std::make_shared<KelIndexLoan>(list);
  faceSet->shareIndex(kind, loans_[kind]);
}

bool ZpIndexedMesh::check(Sources const& s) {
  Check::Input in;
  in.request = request_;
  in.coordIndex = s.coordIndex;
  in.coordsPresent = s.hasCoords;
  // Tells a refused array from an empty one, as both count 0 points.
  in.coordsNoArray = s.hasCoords && s.coords == nullptr;
  in.points = count(s.coords);
  in.normals = {s.hasNormals, s.hasNormals && s.normals == nullptr, count(s.normals), s.normalIndex,
                s.normalPerVertex};
  in.colors = {s.hasColors, s.hasColors && s.colors == nullptr, count(s.colors), s.colorIndex, s.colorPerVertex};
  in.texCoords = {s.hasTexCoords, s.hasTexCoords && s.texCoords == nullptr, count(s.texCoords), s.texCoordIndex,
                  true};
  // Cleared after the copy into the input, so the next check() repeats no pass unless request()
  // asks again.
  request_ = 0;
  return check_.run(in, unusable_);
}

void ZpIndexedMesh::apply(KelFaceSet* faceSet, Sources const& s, uint32_t& word, bool normalFields,
                          float creaseAngle) {
  // Normals.
  if (!normalFields || !s.hasNormals || (unusable_ & Check::kNormals) != 0) {
    if (normalFields) faceSet->setCreaseAngle(creaseAngle);
    faceSet->setNormals(nullptr);
    faceSet->setNormalIndex(nullptr, 0);
    // Both bits are set, even if just one part failed, so that array and list are handed over
    // together once the normals are usable again.
    word |= Check::kNormals | Check::kNormalIndex;
  } else {
    if ((word & Check::kNormalIndex) != 0) {
      word &= ~Check::kNormalIndex;
      lend(faceSet, KelFaceSet::kNormalIndex, s.normalIndex);
    }
    if ((word & Check::kNormals) != 0) {
      word &= ~Check::kNormals;
      faceSet->setNormals(s.normals);
      // The list may have been lent a moment ago, but without an array it has nothing to index, so
      // it is taken out again.
      if (s.normals == nullptr) faceSet->setNormalIndex(nullptr, 0);
    }
  }
  // Texture coordinates.
  if (!s.hasTexCoords || (unusable_ & Check::kTexCoords) != 0) {
    faceSet->setTexCoords(nullptr);
    faceSet->setTexCoordIndex(nullptr, 0);
    word |= Check::kTexCoords | Check::kTexCoordIndex;
  } else {
    if ((word & Check::kTexCoordIndex) != 0) {
      word &= ~Check::kTexCoordIndex;
      lend(faceSet, KelFaceSet::kTexCoordIndex, s.texCoordIndex);
    }
    if ((word & Check::kTexCoords) != 0) {
      word &= ~Check::kTexCoords;
      faceSet->setTexCoords(s.texCoords);
      if (s.texCoords == nullptr) faceSet->setTexCoordIndex(nullptr, 0);
    }
  }
  // Colours.
  if (!s.hasColors || (unusable_ & Check::kColors) != 0) {
    faceSet->setColors(nullptr);
    faceSet->setColorIndex(nullptr, 0);
    word |= Check::kColors | Check::kColorIndex;
  } else {
    if ((word & Check::kColorIndex) != 0) {
      word &= ~Check::kColorIndex;
      lend(faceSet, KelFaceSet::kColorIndex, s.colorIndex);
    }
    if ((word & Check::kColors) != 0) {
      word &= ~Check::kColors;
      faceSet->setColors(s.colors);
      if (s.colors == nullptr) faceSet->setColorIndex(nullptr, 0);
    }
  }
  // Coordinates; unusable ones never get here.
  if (!s.hasCoords) {
    faceSet->setCoordinates(nullptr);
    faceSet->setCoordIndex(nullptr, 0);
    word |= Check::kCoords | Check::kCoordIndex;
    return;
  }
  // The caller must have tested coordsUnusable() before, because this branch, unlike the three
  // above, does not look at unusable_.
  if ((word & Check::kCoordIndex) != 0) {
    word &= ~Check::kCoordIndex;
    lend(faceSet, KelFaceSet::kCoordIndex, s.coordIndex);
  }
  if ((word & Check::kCoords) != 0) {
    word &= ~Check::kCoords;
    faceSet->setCoordinates(s.coords);
    if (s.coords == nullptr) faceSet->setCoordIndex(nullptr, 0);
  }
}

// Goes by the index list, so a point that no face names does not enlarge the box. Negative
// entries, the face separators, are skipped.
void ZpIndexedMesh::extendByPoints(ZpBox3f& box, KelCoordinates* coords, std::span<int32_t const> coordIndex) {
  if (coords == nullptr || coordIndex.empty()) return;
  int const points = coords->getCount();
  float const* xyz = coords->getData();
  if (points <= 0 || xyz == nullptr) return;
  for (int32_t const index : coordIndex) {
    // The check has refused lists with larger entries; stay inside anyway.
    if (index < 0 || index >= points) continue;
    // Three floats a point: index 5 reads floats 15 to 17.
    float const* p = xyz + 3 * static_cast<size_t>(index);
    box.extend(ZptVec3f(p[0], p[1], p[2]));
  }
}
