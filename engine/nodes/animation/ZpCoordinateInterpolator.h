#pragma once

#include "ZpMultiValueInterpolator.h"

// CoordinateInterpolator: a whole list of points per key, interpolated point by point.
class ZpCoordinateInterpolator : public ZpMultiValueInterpolator<ZpCoordinateInterpolator, ZptVec3f> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0746, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x74, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"keyValue", ZpField::MFVec3f, ZpField::ExposedField},
      {"value_changed", ZpField::MFVec3f, ZpField::EventOut},
  };
  using ZpMultiValueInterpolator::ZpMultiValueInterpolator;

  static ZptVec3f combine(ZptVec3f const& lower, ZptVec3f const& upper, float w);
  static constexpr bool kBlendsFloats = true;
  static void reportBlocks(int32_t keyValues, int32_t keys);
};

// The exported factory of the built-in URN fragment ZpCoordinateInterpolator.
ZpNode* createZpCoordinateInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
