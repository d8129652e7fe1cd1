#pragma once

#include <cstdint>

#include "VbColor.h"
#include "ZpFieldWarnings.h"
#include "ZpLightValues.h"
#include "ZpNodeClass.h"

class ZpRendererLight;

// Base of the three lights. It keeps a copy of the colour and intensities clamped to
// 0..1 for the renderer's light manager; the fields keep what the world gave. A change
// asks for a redraw but tells no holder: a light change marks nothing below it changed.
class ZpLight : public ZpNodeClass<ZpLight, ZpNode>, public ZpLightValues {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x61, 0x01};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"ambientIntensity", ZpField::SFFloat, ZpField::ExposedField, "0"},
      {"color", ZpField::SFColor, ZpField::ExposedField, "1 1 1"},
      {"intensity", ZpField::SFFloat, ZpField::ExposedField, "1"},
      {"on", ZpField::SFBool, ZpField::ExposedField, "TRUE"},
  };

  using ZpNodeClass::ZpNodeClass;

  uint32_t eventInChanged(short index) override;
  // The values the world gives are told about as it starts, lit or not.
  void initialize(ZpSceneManager* sceneManager) override;
  // Scoped lights are drawn by their group before its other children and go out of scope
  // after them.
  virtual uint32_t isScopedByGroup() const { return 1; }
  virtual void goOutOfScope(ZpRenderer* renderer) = 0;
  bool isOn();

  // What the light manager reads.
  ZpNode* getLightNode() override { return this; }
  void getColor(float rgb[3]) override;
  float getIntensity() override { return clampedIntensity_; }
  float getAmbientIntensity() override { return clampedAmbient_; }
  void clampValues() override;
  ZptVec3f getDirection() override { return ZptVec3f(0.0f, 0.0f, -1.0f); }
  ZptVec3f getLocation() override { return ZptVec3f(0.0f, 0.0f, 0.0f); }
  ZptVec3f getAttenuation() override { return ZptVec3f(1.0f, 0.0f, 0.0f); }
  float getRadius() override { return 0.0f; }
  float getBeamWidth() override { return 0.0f; }
  float getCutOffAngle() override { return 0.0f; }
  void sendDirection(ZptVec3f const&) override {}

  static constexpr char const* kBadValues = "A Light was encountered with bad values.  All values must be [0,1].";

protected:
  void requestRedraw();

  ZpRendererLight* handle_ = nullptr;

private:
  VbColor clampedColor_{-1.0f, -1.0f, -1.0f};
  float clampedIntensity_ = -1.0f;
  float clampedAmbient_ = -1.0f;
  ZpFieldWarnings warned_;
};
