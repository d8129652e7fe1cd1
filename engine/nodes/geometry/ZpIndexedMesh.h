#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "ZpIndexListCheck.h"

class KelColors;
class KelCoordinates;
class KelFaceSet;
class KelIndexLoan;
class KelNormals;
class KelTexCoords;
class ZpBox3f;

// What IndexedFaceSet and IndexedFaceSet2D share: the word of parts whose lists must be
// checked again, the word of parts found unusable, and the steps that hand the face set
// what is usable. The face set gets the node's own index lists (faces still separated by
// negative entries) and applies the coordIndex fallback itself from its flags. It reads
// them where the fields keep them, through loans that a list's change or the node's end
// revokes, so a large mesh holds its indices once.
class ZpIndexedMesh {
public:
  // The node's lists and its property nodes' arrays; a has-flag without array is a node
  // whose back-end refused its array.
  struct Sources {
    std::span<int32_t const> coordIndex;
    std::span<int32_t const> normalIndex;
    std::span<int32_t const> colorIndex;
    std::span<int32_t const> texCoordIndex;
    bool normalPerVertex = true;
    bool colorPerVertex = true;
    bool hasCoords = false;
    bool hasNormals = false;
    bool hasColors = false;
    bool hasTexCoords = false;
    KelCoordinates* coords = nullptr;
    KelNormals* normals = nullptr;
    KelColors* colors = nullptr;
    KelTexCoords* texCoords = nullptr;
  };

  explicit ZpIndexedMesh(ZpIndexListCheck::Kind const& kind) : check_(kind) {}
  ~ZpIndexedMesh();
  ZpIndexedMesh(ZpIndexedMesh const&) = delete;
  ZpIndexedMesh& operator=(ZpIndexedMesh const&) = delete;

  // Parts whose lists or data changed. A changed index list is no longer lent: its old
  // storage may be gone already.
  void request(uint32_t bits);
  bool checkPending() const { return request_ != 0; }
  // Runs the requested passes; false for an empty coordIndex.
  bool check(Sources const& sources);
  bool coordsUnusable() const { return (unusable_ & ZpIndexListCheck::kCoords) != 0; }
  uint32_t unusable() const { return unusable_; }

  // Hands the face set the parts that word names; a part absent or unusable is cleared
  // and stays asked for. Without normal fields (2D) or without usable normals, the face
  // set makes its own, from creaseAngle when given.
  void apply(KelFaceSet* faceSet, Sources const& sources, uint32_t& word, bool normalFields, float creaseAngle);

  // Extends box by every point that coordIndex names.
  static void extendByPoints(ZpBox3f& box, KelCoordinates* coords, std::span<int32_t const> coordIndex);

private:
  // Hands the face set list as its index list of kind, revoking what was lent for it
  // before.
  void lend(KelFaceSet* faceSet, int kind, std::span<int32_t const> list);
  void revoke(int kind);

  ZpIndexListCheck check_;
  // By KelFaceSet index kind.
  std::shared_ptr<KelIndexLoan> loans_[4];
  uint32_t request_ = ZpIndexListCheck::kAll;
  uint32_t unusable_ = ZpIndexListCheck::kAll;
};
