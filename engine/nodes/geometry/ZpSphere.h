#pragma once

#include "ZpNodeClass.h"
#include "ZpPrimitiveGeometry.h"

// The VRML Sphere: the unit sphere's 200 triangles scaled to `radius`. It collides with the
// avatar as a true sphere, not as its triangles.
class ZpSphere : public ZpNodeClass<ZpSphere, ZpPrimitiveGeometry> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6104, 0x0002, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x53, 0x70, 0x68, 0x00};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"radius", ZpField::SFFloat, ZpField::Field, "1"},
  };

  using ZpNodeClass::ZpNodeClass;

  void buildGeometry() override;
  void extendBBox(ZpBox3f& box) override;
  int32_t collideGeometry(ZpCollisionManager* manager) override;
};
