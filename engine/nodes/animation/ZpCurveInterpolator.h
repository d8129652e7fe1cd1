#pragma once

#include "ZpInterpolatorNode.h"

// CurveInterpolator: a point moving along cubic Bezier segments, one between each two
// keys, from one key value to the next; tangentValue holds two control points per
// segment (positions, not offsets), the one leaving the lower key value and the one
// arriving at the upper. A segment whose control points are missing is straight.
class ZpCurveInterpolator : public ZpNodeClass<ZpCurveInterpolator, ZpInterpolatorNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0749, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x74, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"keyValue", ZpField::MFVec3f, ZpField::ExposedField},
      {"tangentValue", ZpField::MFVec3f, ZpField::ExposedField},
      {"value_changed", ZpField::SFVec3f, ZpField::EventOut},
  };
  using ZpNodeClass::ZpNodeClass;

  uint32_t markValueChanged() override;
  void evaluate() override;
  MField const* keyValues() const override { return &get<"keyValue">(); }

protected:
  short deferredOutput() const override { return static_cast<short>(getID<"value_changed">()); }

private:
  static void reportCounts(int32_t keys, int32_t keyValues, int32_t tangents);
  ZptVec3f valueAt(float fraction, float const* keys, int32_t keyCount, ZptVec3f const* values, int32_t valueCount,
                   ZptVec3f const* tangents, int32_t tangentCount);
};

// The exported factory of the built-in URN fragment ZpCurveInterpolator.
ZpNode* createZpCurveInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
