#pragma once

#include "ZpSingleValueInterpolator.h"

// ColorInterpolator: key values are colours, interpolated in hue, saturation and value;
// the hue goes the straight way between the two, not round the colour circle.
class ZpColorInterpolator : public ZpSingleValueInterpolator<ZpColorInterpolator, VbColor> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0744, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x74, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"keyValue", ZpField::MFColor, ZpField::ExposedField},
      {"value_changed", ZpField::SFColor, ZpField::EventOut},
  };
  using ZpSingleValueInterpolator::ZpSingleValueInterpolator;

  static VbColor combine(VbColor const& lower, VbColor const& upper, float w);
  static VbColor noKeysValue() { return VbColor(); }
  static void reportCounts(int32_t keys, int32_t keyValues);
};

// The exported factory of the built-in URN fragment ZpColorInterpolator.
ZpNode* createZpColorInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
