#pragma once

#include "ZpGlobalLight.h"

// The PointLight node: lights everything in the scene from its location.
class ZpPointLight : public ZpNodeClass<ZpPointLight, ZpGlobalLight> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x61, 0x03};

  using ZpNodeClass::ZpNodeClass;

  void renderTraverse(ZpRenderer*) override {}
  void setUpLight(ZpRenderer* renderer) override;
};
