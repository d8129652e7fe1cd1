/*
 * Supplies the 3D point type, its fields and three static hooks to the shared evaluation, which
 * finds the key interval and calls combine only when the fraction falls between two keys that both
 * have values.
 */
#pragma once

#include "ZpSingleValueInterpolator.h"

// PositionInterpolator: key values are points, interpolated per component.
class ZpPositionInterpolator : public ZpSingleValueInterpolator<ZpPositionInterpolator, ZptVec3f> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0742, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x74, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"keyValue", ZpField::MFVec3f, ZpField::ExposedField},
      {"value_changed", ZpField::SFVec3f, ZpField::EventOut},
  };
  using ZpSingleValueInterpolator::ZpSingleValueInterpolator;

  static ZptVec3f combine(ZptVec3f const& lower, ZptVec3f const& upper, float w);
  // The output when there are no keys or no key values.
  static ZptVec3f noKeysValue() { return ZptVec3f(); }
  // Called after a change when the counts differ; the evaluation still sends a value.
  static void reportCounts(int32_t keys, int32_t keyValues);
};

// The exported factory of the built-in URN fragment ZpPositionInterpolator.
ZpNode* createZpPositionInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
