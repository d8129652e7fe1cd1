#pragma once

#include "ZpMatrixGroup.h"

// The OrderedGroup node: a group with the identity matrix whose `order` is kept and routed
// but does not change the drawing order, which stays the list's.
class ZpOrderedGroup : public ZpNodeClass<ZpOrderedGroup, ZpMatrixGroup> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x07};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"order", ZpField::MFFloat, ZpField::ExposedField},
  };

  using ZpNodeClass::ZpNodeClass;

protected:
  bool isMatrixField(short index) override { return index == static_cast<short>(getID<"order">()); }
};
