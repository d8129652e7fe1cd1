/*
 * Supplies the plain float case of the shared single-value evaluation, which reads keyValue, picks
 * the interval and sends the blended number as value_changed.
 */
#pragma once

#include "ZpSingleValueInterpolator.h"

// ScalarInterpolator: key values are numbers.
class ZpScalarInterpolator : public ZpSingleValueInterpolator<ZpScalarInterpolator, float> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0741, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x74, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"keyValue", ZpField::MFFloat, ZpField::ExposedField},
      {"value_changed", ZpField::SFFloat, ZpField::EventOut},
  };
  using ZpSingleValueInterpolator::ZpSingleValueInterpolator;

  static float combine(float const& lower, float const& upper, float w);
  // Sent when either the keys or the key values are empty.
  static float noKeysValue() { return 0.0f; }
  // A mismatch only warns: with 5 keys and 3 values, fractions past the third key hold the third
  // value.
  static void reportCounts(int32_t keys, int32_t keyValues);
};

// The exported factory of the built-in URN fragment ZpScalarInterpolator.
ZpNode* createZpScalarInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
