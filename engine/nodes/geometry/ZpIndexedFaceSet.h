#pragma once

#include "ZpFaceSetGeometry.h"
#include "ZpIndexedMesh.h"

// The VRML IndexedFaceSet: polygons through the points of a Coordinate node, with
// optional colours, normals and texture coordinates, each bound per vertex or per face.
// The node checks its lists against their data, reports each inconsistency, leaves out
// only what is unusable and hands the rest to the render face set, which triangulates,
// makes missing normals from the crease angle and maps textures by default.
class ZpIndexedFaceSet : public ZpNodeClass<ZpIndexedFaceSet, ZpFaceSetGeometry> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6109, 0x0001, 0x4946, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x46, 0x53, 0x33};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"set_colorIndex", ZpField::MFInt32, ZpField::EventIn},
      {"set_coordIndex", ZpField::MFInt32, ZpField::EventIn},
      {"set_normalIndex", ZpField::MFInt32, ZpField::EventIn},
      {"set_texCoordIndex", ZpField::MFInt32, ZpField::EventIn},
      {"color", ZpField::SFNode, ZpField::ExposedField},
      {"coord", ZpField::SFNode, ZpField::ExposedField},
      {"normal", ZpField::SFNode, ZpField::ExposedField},
      {"texCoord", ZpField::SFNode, ZpField::ExposedField},
      {"ccw", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"colorIndex", ZpField::MFInt32, ZpField::Field},
      {"colorPerVertex", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"convex", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"coordIndex", ZpField::MFInt32, ZpField::Field},
      // Smooth shading up to about 97 degrees unless the world asks otherwise.
      {"creaseAngle", ZpField::SFFloat, ZpField::Field, "1.7"},
      {"normalIndex", ZpField::MFInt32, ZpField::Field},
      {"normalPerVertex", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"solid", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"texCoordIndex", ZpField::MFInt32, ZpField::Field},
  };

  ZpIndexedFaceSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  uint32_t eventInChanged(short index) override;
  void extendBBox(ZpBox3f& box) override;
  void destroyKelCaches() override;
  // Remembers what must be checked again, then as every geometry.
  void nodeChanged(uint32_t bits, ZpNode* source) override;
  void buildGeometry() override;

  // The face-set flag word the fields ask for (convex 1, ccw 2, solid 4, colours per
  // vertex 8, normals per vertex 16).
  int faceSetFlags() const;

private:
  ZpIndexedMesh::Sources sources();

  ZpIndexedMesh mesh_{ZpIndexListCheck::kFaceSet};
};

ZpNode* createZpIndexedFaceSet(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
