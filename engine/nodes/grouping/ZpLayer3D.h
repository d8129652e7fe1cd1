#pragma once

#include "ZpMatrixGroup.h"

// The Layer3D node: a group with the identity matrix. Its layer fields are kept and
// routed but draw nothing and ask for no redraw.
class ZpLayer3D : public ZpNodeClass<ZpLayer3D, ZpMatrixGroup> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x09};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"size", ZpField::SFVec2f, ZpField::ExposedField, "-1 -1"},
      {"background", ZpField::SFNode, ZpField::ExposedField},
      {"fog", ZpField::SFNode, ZpField::ExposedField},
      {"navigationInfo", ZpField::SFNode, ZpField::ExposedField},
      {"viewpoint", ZpField::SFNode, ZpField::ExposedField},
  };

  using ZpNodeClass::ZpNodeClass;

  uint32_t eventInChanged(short index) override;

protected:
  bool isMatrixField(short) override { return false; }
};
