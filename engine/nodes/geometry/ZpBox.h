#pragma once

#include "ZpNodeClass.h"
#include "ZpPrimitiveGeometry.h"

// The VRML Box: the unit cube's face set scaled to `size`, centred on the origin.
class ZpBox : public ZpNodeClass<ZpBox, ZpPrimitiveGeometry> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6104, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x42, 0x6f, 0x78, 0x00};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"size", ZpField::SFVec3f, ZpField::Field, "2 2 2"},
  };

  using ZpNodeClass::ZpNodeClass;

  void buildGeometry() override;
  void extendBBox(ZpBox3f& box) override;
};
