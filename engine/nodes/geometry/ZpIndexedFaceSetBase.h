#pragma once

#include <cstdint>

#include "ZpFaceSetGeometry.h"
#include "ZpIndexedMesh.h"

class ZpBox3f;

// What IndexedFaceSet and IndexedFaceSet2D do alike over their fields: events, checks,
// builds, box and caches. C is the node class (its field table, faceSetFlags and
// kNodeName for messages), Coordinate the node type its coord field takes; the normal
// fields are read only where C declares them.
template <typename C, typename Coordinate>
class ZpIndexedFaceSetBase : public ZpNodeClass<C, ZpFaceSetGeometry> {
public:
  ZpIndexedFaceSetBase(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder,
                       ZpIndexListCheck::Kind const& kind)
      : ZpNodeClass<C, ZpFaceSetGeometry>(data, proto, sceneManager, doReorder), mesh_(kind) {}

  uint32_t eventInChanged(short index) override;
  void extendBBox(ZpBox3f& box) override;
  void destroyKelCaches() override;
  // Remembers what must be checked again, then as every geometry.
  void nodeChanged(uint32_t bits, ZpNode* source) override;
  void buildGeometry() override;

private:
  static constexpr bool hasNormals();
  ZpIndexedMesh::Sources sources();

  ZpIndexedMesh mesh_;
};
