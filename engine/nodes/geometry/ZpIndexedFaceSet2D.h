#pragma once

#include "ZpFaceSetGeometry.h"
#include "ZpIndexedMesh.h"

// The flat face set of the 2D nodes: polygons in the plane z = 0 through the points of a
// Coordinate2D node, with optional colours and texture coordinates and no normals. It
// checks and builds as IndexedFaceSet does; its polygons are two-sided.
class ZpIndexedFaceSet2D : public ZpNodeClass<ZpIndexedFaceSet2D, ZpFaceSetGeometry> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6110, 0x0001, 0x4946, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x46, 0x53, 0x32};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"set_colorIndex", ZpField::MFInt32, ZpField::EventIn},
      {"set_coordIndex", ZpField::MFInt32, ZpField::EventIn},
      {"set_texCoordIndex", ZpField::MFInt32, ZpField::EventIn},
      {"color", ZpField::SFNode, ZpField::ExposedField},
      {"coord", ZpField::SFNode, ZpField::ExposedField},
      {"texCoord", ZpField::SFNode, ZpField::ExposedField},
      {"colorIndex", ZpField::MFInt32, ZpField::Field},
      {"colorPerVertex", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"convex", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"coordIndex", ZpField::MFInt32, ZpField::Field},
      {"texCoordIndex", ZpField::MFInt32, ZpField::Field},
  };

  ZpIndexedFaceSet2D(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  uint32_t eventInChanged(short index) override;
  void extendBBox(ZpBox3f& box) override;
  void destroyKelCaches() override;
  void nodeChanged(uint32_t bits, ZpNode* source) override;
  void buildGeometry() override;

  // Convex 1 and colours per vertex 8; never ccw, solid or normals per vertex.
  int faceSetFlags() const;

private:
  ZpIndexedMesh::Sources sources();

  ZpIndexedMesh mesh_{ZpIndexListCheck::kFaceSet2D};
};

ZpNode* createZpIndexedFaceSet2D(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
