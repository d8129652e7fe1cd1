#pragma once

#include <vector>

#include "ZpNodeClass.h"
#include "ZpPrimitiveGeometry.h"

// The VRML Cone: 16 side triangles round the y axis and a base disc, either of which may
// be switched off. Unlike the other primitives it rebuilds its face set on every change
// bit, leaving the scene included.
class ZpCone : public ZpNodeClass<ZpCone, ZpPrimitiveGeometry> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6105, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x43, 0x6f, 0x6e, 0x00};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"bottomRadius", ZpField::SFFloat, ZpField::Field, "1"},
      {"height", ZpField::SFFloat, ZpField::Field, "2"},
      {"side", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"bottom", ZpField::SFBool, ZpField::Field, "TRUE"},
  };

  using ZpNodeClass::ZpNodeClass;

  void buildGeometry() override;
  void extendBBox(ZpBox3f& box) override;

private:
  // The side normals of this node's slope; null, logged, without memory.
  float const* scaledNormals(float radius, float height);

  std::vector<float> normals_;
};
