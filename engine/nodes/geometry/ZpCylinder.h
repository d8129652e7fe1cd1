#pragma once

#include "ZpNodeClass.h"
#include "ZpPrimitiveGeometry.h"

// The VRML Cylinder: 16 side quads round the y axis and two cap discs, each of the three
// parts switchable. The parts drawn are one run of the shared index lists.
class ZpCylinder : public ZpNodeClass<ZpCylinder, ZpPrimitiveGeometry> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6105, 0x0002, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x43, 0x79, 0x6c, 0x00};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"bottom", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"height", ZpField::SFFloat, ZpField::Field, "2"},
      {"radius", ZpField::SFFloat, ZpField::Field, "1"},
      {"side", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"top", ZpField::SFBool, ZpField::Field, "TRUE"},
  };

  using ZpNodeClass::ZpNodeClass;

  void buildGeometry() override;
  void extendBBox(ZpBox3f& box) override;
};
