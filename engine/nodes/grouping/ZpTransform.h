#pragma once

#include "ZpMatrixGroup.h"

// The Transform node: places its children with translation, rotation, scale about a
// centre and a scale orientation.
class ZpTransform : public ZpNodeClass<ZpTransform, ZpMatrixGroup> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x05};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"center", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
      {"rotation", ZpField::SFRotation, ZpField::ExposedField, "0 0 1 0"},
      {"scale", ZpField::SFVec3f, ZpField::ExposedField, "1 1 1"},
      {"scaleOrientation", ZpField::SFRotation, ZpField::ExposedField, "0 0 1 0"},
      {"translation", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
  };
  static constexpr uint32_t kIllegalScale = 0x800006cfu;

  using ZpNodeClass::ZpNodeClass;

protected:
  bool isMatrixField(short index) override;
  void buildMatrix() override;
};
