#pragma once

#include "ZpGlobalLight.h"

// The SpotLight node: a cone of light from its location, lighting everything in the
// scene. Beam width and cut-off angle reach the back-end as the world gives them.
class ZpSpotLight : public ZpNodeClass<ZpSpotLight, ZpGlobalLight> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x61, 0x04};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"beamWidth", ZpField::SFFloat, ZpField::ExposedField, "1.570796"},
      {"cutOffAngle", ZpField::SFFloat, ZpField::ExposedField, "0.785398"},
      {"direction", ZpField::SFVec3f, ZpField::ExposedField, "0 0 -1"},
  };

  using ZpNodeClass::ZpNodeClass;

  void renderTraverse(ZpRenderer*) override {}
  void setUpLight(ZpRenderer* renderer) override;
  ZptVec3f getDirection() override;
  float getBeamWidth() override;
  float getCutOffAngle() override;
};
