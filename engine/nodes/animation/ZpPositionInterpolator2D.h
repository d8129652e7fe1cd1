#pragma once

#include "ZpSingleValueInterpolator.h"

// PositionInterpolator2D: key values are 2D points, interpolated per component.
class ZpPositionInterpolator2D : public ZpSingleValueInterpolator<ZpPositionInterpolator2D, ZptVec2f> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0743, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x74, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"keyValue", ZpField::MFVec2f, ZpField::ExposedField},
      {"value_changed", ZpField::SFVec2f, ZpField::EventOut},
  };
  using ZpSingleValueInterpolator::ZpSingleValueInterpolator;

  static ZptVec2f combine(ZptVec2f const& lower, ZptVec2f const& upper, float w);
  static ZptVec2f noKeysValue() { return ZptVec2f(); }
  static void reportCounts(int32_t keys, int32_t keyValues);
};

// The exported factory of the built-in URN fragment ZpPositionInterpolator2D.
ZpNode* createZpPositionInterpolator2D(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
