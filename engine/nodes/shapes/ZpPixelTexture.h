#pragma once

#include "ZpTextureNode.h"

// The VRML97 PixelTexture node: its texture object is made from the in-line image of
// its image field, at once when the value changes and again after the render objects
// were dropped. The changed flag is never cleared, so the Appearance attaches the
// object again before each draw.
class ZpPixelTexture : public ZpNodeClass<ZpPixelTexture, ZpTextureNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0009, 0x5054, 0x80, 0x00, 0x5a, 0x70, 0x50, 0x69, 0x78, 0x54};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"image", ZpField::SFImage, ZpField::ExposedField, "0 0 0"},
  };

  using ZpNodeClass::ZpNodeClass;
  ~ZpPixelTexture() override;

  void initialize(ZpSceneManager* sceneManager) override;
  // A new image is built into a texture at once, drawn or not.
  uint32_t eventInChanged(short index) override;
  void destroyKelCaches() override;
  // Builds the texture when none is in place.
  KelTexture* getKelTexture() override;

private:
  void build();
  void releaseTexture();

  // The world's textures had no room for the image (ZpDrawBudget).
  bool noRoom_ = false;
};

ZpNode* createZpPixelTexture(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
