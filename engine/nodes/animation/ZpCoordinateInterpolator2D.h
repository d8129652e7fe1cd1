#pragma once

#include "ZpMultiValueInterpolator.h"

// CoordinateInterpolator2D: a whole list of 2D points per key, interpolated point by point.
class ZpCoordinateInterpolator2D : public ZpMultiValueInterpolator<ZpCoordinateInterpolator2D, ZptVec2f> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0747, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x74, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"keyValue", ZpField::MFVec2f, ZpField::ExposedField},
      {"value_changed", ZpField::MFVec2f, ZpField::EventOut},
  };
  using ZpMultiValueInterpolator::ZpMultiValueInterpolator;

  static ZptVec2f combine(ZptVec2f const& lower, ZptVec2f const& upper, float w);
  static constexpr bool kBlendsFloats = true;
  static void reportBlocks(int32_t keyValues, int32_t keys);
};

// The exported factory of the built-in URN fragment ZpCoordinateInterpolator2D.
ZpNode* createZpCoordinateInterpolator2D(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
