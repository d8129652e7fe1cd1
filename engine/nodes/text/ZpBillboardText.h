#pragma once

#include "ZpText.h"

// Text drawn as screen-aligned 32 x 32 pixel glyphs from the projected text origin: it
// always faces the viewer and keeps its pixel size. Never culled, never picked.
class ZpBillboardText : public ZpNodeClass<ZpBillboardText, ZpText> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0121, 0x4254, 0x80, 0x00, 0x5a, 0x70, 0x42, 0x54, 0x78, 0x74};

  using ZpNodeClass::ZpNodeClass;

  // No cull test: the glyphs lie on the screen, not in the text's box.
  uint32_t isCulled(ZpRenderer*) override { return 0; }
  void renderGeometry(ZpRenderer* renderer, ZpAppearance* appearance) override;
  void pickGeometry(ZpPickManager*) override {}
  void draw(int lineIndex, ZpRenderer* renderer, ZpAppearance* appearance) override;
};

ZpNode* createZpBillboardText(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
