#pragma once

#include "ZpNodeClass.h"
#include "ZpPrimitiveGeometry.h"

// The Circle of the 2D extension: a disc of `radius` in z = 0, facing +z, as 24 triangles
// round its centre. It has no normals, and the avatar passes through it.
class ZpCircle : public ZpNodeClass<ZpCircle, ZpPrimitiveGeometry> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6106, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x43, 0x69, 0x72, 0x00};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"radius", ZpField::SFFloat, ZpField::Field, "1"},
  };

  using ZpNodeClass::ZpNodeClass;

  void buildGeometry() override;
  void extendBBox(ZpBox3f& box) override;
  // Keeps the avatar's local box up to date where it overlaps, and never reports a hit.
  int32_t collideGeometry(ZpCollisionManager* manager) override;
};
