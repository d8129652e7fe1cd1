#pragma once

#include "ZpNode.h"
#include "ZpNodeClass.h"

// The WorldInfo node: the world's title and information lines, kept as given; it takes
// no part in drawing or behaviour.
class ZpWorldInfo : public ZpNodeClass<ZpWorldInfo, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x23};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"info", ZpField::MFString, ZpField::Field},
      {"title", ZpField::SFString, ZpField::Field, "\"\""},
  };

  using ZpNodeClass::ZpNodeClass;
};
