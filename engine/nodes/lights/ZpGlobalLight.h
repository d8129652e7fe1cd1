#pragma once

#include "ZpLight.h"

// Base of the lights that light the whole scene (PointLight, SpotLight): they join the
// renderer's light manager in the pre-render pass, before anything is drawn, and stay
// for the whole frame.
class ZpGlobalLight : public ZpNodeClass<ZpGlobalLight, ZpLight> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x61, 0x02};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"radius", ZpField::SFFloat, ZpField::ExposedField, "100"},
      {"attenuation", ZpField::SFVec3f, ZpField::ExposedField, "1 0 0"},
      {"location", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
  };
  // The kind of node that needs the pre-render pass.
  static constexpr uint32_t kKind = 1;

  using ZpNodeClass::ZpNodeClass;

  uint32_t getKidType() const override { return kKind; }
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) override;
  uint32_t isScopedByGroup() const override { return 0; }
  void goOutOfScope(ZpRenderer*) override {}
  virtual void setUpLight(ZpRenderer* renderer) = 0;

  ZptVec3f getLocation() override;
  ZptVec3f getAttenuation() override;
  float getRadius() override;
};
