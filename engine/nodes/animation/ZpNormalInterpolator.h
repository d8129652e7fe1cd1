#pragma once

#include "ZpMultiValueInterpolator.h"

// NormalInterpolator: a list of normals per key, each turned along the unit sphere from its
// lower key's normal to its upper key's.
class ZpNormalInterpolator : public ZpMultiValueInterpolator<ZpNormalInterpolator, ZptVec3f> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0748, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x74, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"keyValue", ZpField::MFVec3f, ZpField::ExposedField},
      {"value_changed", ZpField::MFVec3f, ZpField::EventOut},
  };
  using ZpMultiValueInterpolator::ZpMultiValueInterpolator;

  static ZptVec3f combine(ZptVec3f const& lower, ZptVec3f const& upper, float w);
  static void reportBlocks(int32_t keyValues, int32_t keys);
};

// The exported factory of the built-in URN fragment ZpNormalInterpolator.
ZpNode* createZpNormalInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
