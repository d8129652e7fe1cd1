#pragma once

#include <vector>

#include "KelColors.h"
#include "ZpNodeClass.h"
#include "ZpPropertyArray.h"

// The VRML Color node: the colours of an indexed geometry, handed to the back-end as one
// colour array on request. Components outside [0, 1] are reported once per update and
// drawn clamped; the field keeps them. Every change makes a new array.
class ZpColor : public ZpNodeClass<ZpColor, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6107, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x43, 0x6f, 0x6c, 0x72};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"color", ZpField::MFColor, ZpField::ExposedField},
  };
  static constexpr uint32_t kChangeBit = 0x008;

  using ZpNodeClass::ZpNodeClass;

  // The array of the current colours, owned by the node; null when the back-end gives none.
  KelColors* getKelColors();

  uint32_t eventInChanged(short index) override;
  void destroyKelCaches() override;

private:
  ZpPropertyArray array_{KelObjectType::Colors};
  std::vector<float> clamped_;
  // Values out of range are told once.
  bool rangeWarned_ = false;
};
