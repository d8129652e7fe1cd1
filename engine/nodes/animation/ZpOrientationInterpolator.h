#pragma once

#include "ZpSingleValueInterpolator.h"

// OrientationInterpolator: key values are rotations, interpolated along the shorter arc.
class ZpOrientationInterpolator : public ZpSingleValueInterpolator<ZpOrientationInterpolator, ZptRotation> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0745, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x74, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"keyValue", ZpField::MFRotation, ZpField::ExposedField},
      {"value_changed", ZpField::SFRotation, ZpField::EventOut},
  };
  using ZpSingleValueInterpolator::ZpSingleValueInterpolator;

  // The slerp from upper towards lower by w, keeping the quaternions of the two key values
  // it turned between last: a clock's steps mostly fall between the same two keys.
  ZptRotation combineKept(ZptRotation const& lower, ZptRotation const& upper, float w);
  static ZptRotation noKeysValue() { return ZptRotation(0.0f, 0.0f, 1.0f, 0.0f); }
  static void reportCounts(int32_t keys, int32_t keyValues);

private:
  struct Kept {
    ZptRotation rotation;
    ZptRotation::Quaternion quaternion{};
    bool known = false;
  };
  static ZptRotation::Quaternion const& quaternionOf(Kept& kept, ZptRotation const& rotation);

  Kept lower_;
  Kept upper_;
};

// The exported factory of the built-in URN fragment ZpOrientationInterpolator.
ZpNode* createZpOrientationInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
