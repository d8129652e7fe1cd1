#pragma once

#include <cstdint>

#include "ZpGeometryNode.h"

class KelFaceSet;

// Base of the geometry drawn as one render face set (the primitives, the indexed face
// sets, the generated grids). It draws, picks, collides and culls on that face set and
// gives every build its first steps. A concrete class supplies extendBBox and
// buildGeometry; a build that fails leaves no face set, so the node is drawn, picked
// and collided as nothing.
//
// A build goes:
//   if (isFaceSetCurrent()) return;
//   ...check the fields; on a bad value log once and return...
//   switch (createFaceSet(flags, mask)) { Made: go on; NoRenderer: return; Refused: log, return }
//   if (!setFaceCoordinates(...)) { log; releaseFaceSet(); return; }
//   setFaceNormals / setFaceTexCoords / setFaceColors (failure: log once, go on)
class ZpFaceSetGeometry : public ZpNodeClass<ZpFaceSetGeometry, ZpGeometryNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0002, 0x4745, 0x80, 0x00, 0x5a, 0x70, 0x46, 0x61, 0x63, 0x65};

  // The flags the primitives give their face sets (convex, counter-clockwise, solid,
  // normals per vertex, primitive) and the mask they set them with.
  static constexpr int kPrimitiveFlags = 55;
  static constexpr int kPrimitiveMask = 63;

  enum class Creation { Made, NoRenderer, Refused };

  ZpFaceSetGeometry(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpFaceSetGeometry() override;

  // Drops the face set and asks the holders for a full rebuild (0x7F8), face set or not.
  void destroyKelCaches() override;
  void renderGeometry(ZpRenderer* renderer, ZpAppearance* appearance) override;
  // A hit registers primitive 0, 0.
  void pickGeometry(ZpPickManager* manager) override;
  int32_t collideGeometry(ZpCollisionManager* manager) override;
  // 0 while nothing is built, so that the Shape goes on to build.
  uint32_t isCulled(ZpRenderer* renderer) override;

  // Releases the face set and forgets its view; tells nobody.
  void releaseFaceSet();
  // The test every build starts with: non-zero when the face set in place is up to
  // date. Clears the change word; a rebuild bit releases the face set.
  uint32_t isFaceSetCurrent();
  KelFaceSet* getFaceSet() const { return faceSet_; }

protected:
  // Makes the face set through the scene's renderer, remembers its view and sets the
  // flags. NoRenderer (no view or back-end yet) logs nothing and asks for the build
  // again; Refused (the back-end made nothing) is for the caller to log.
  Creation createFaceSet(int flags, int mask);
  // Each makes its array (the array copies count vectors), hands it to the face set
  // and sets the index list (-1 ends a polygon; null and 0 for none). False, with the
  // face set left as it was, when the back-end made no array.
  bool setFaceCoordinates(float const* xyz, int count, int const* index, int indexLength);
  bool setFaceNormals(float const* xyz, int count, int const* index, int indexLength);
  bool setFaceTexCoords(float const* st, int count, int const* index, int indexLength);
  bool setFaceColors(float const* rgb, int count, int const* index, int indexLength);

private:
  // The array of type id filled with count vectors, handed to the face set; false when
  // the back-end made none.
  template <class Array>
  bool attachArray(int typeId, float const* values, int count, void (KelFaceSet::*set)(Array*));

  KelFaceSet* faceSet_ = nullptr;
};
