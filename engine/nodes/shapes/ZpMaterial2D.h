#pragma once

#include "ZpNodeClass.h"

// The material node of the 2D extension. It keeps its fields and reports changes as a
// material change; an Appearance does not take it as its material (it draws as if it
// had none), and nothing reads filled or lineProps.
class ZpMaterial2D : public ZpNodeClass<ZpMaterial2D, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0005, 0x4d32, 0x80, 0x00, 0x5a, 0x70, 0x4d, 0x61, 0x74, 0x32};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"emissiveColor", ZpField::SFColor, ZpField::ExposedField, "0.8 0.8 0.8"},
      {"filled", ZpField::SFBool, ZpField::ExposedField, "FALSE"},
      {"lineProps", ZpField::SFNode, ZpField::ExposedField},
      {"transparency", ZpField::SFFloat, ZpField::ExposedField, "0"},
  };

  using ZpNodeClass::ZpNodeClass;

  // Whatever changed, the holders hear 0x001.
  void nodeChanged(uint32_t bits, ZpNode* source) override;
  uint32_t eventInChanged(short index) override;
};

ZpNode* createZpMaterial2D(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
