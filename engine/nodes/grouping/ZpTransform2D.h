#pragma once

#include "ZpMatrixGroup.h"

// The Transform2D node: places its children in the x-y plane. It draws with a z scale of
// 0, flattening what it holds; picks, pointer events and collision go through the same
// matrix with a z scale of 1, whose inverse exists.
class ZpTransform2D : public ZpNodeClass<ZpTransform2D, ZpMatrixGroup> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x06};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"center", ZpField::SFVec2f, ZpField::ExposedField, "0 0"},
      {"rotationAngle", ZpField::SFFloat, ZpField::ExposedField, "0"},
      {"scale", ZpField::SFVec2f, ZpField::ExposedField, "1 1"},
      {"scaleOrientation", ZpField::SFFloat, ZpField::ExposedField, "0"},
      {"translation", ZpField::SFVec2f, ZpField::ExposedField, "0 0"},
  };
  static constexpr uint32_t kIllegalScale = 0x800006cfu;

  using ZpNodeClass::ZpNodeClass;

protected:
  bool isMatrixField(short index) override;
  void buildMatrix() override;
};
