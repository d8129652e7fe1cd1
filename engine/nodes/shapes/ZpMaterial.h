#pragma once

#include "VbColor.h"
#include "ZpFieldWarnings.h"
#include "ZpNodeClass.h"

// The VRML97 Material node: it keeps its fields and reports every change to its holders
// as a material change, so each Appearance holding it rebuilds its material.
class ZpMaterial : public ZpNodeClass<ZpMaterial, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0004, 0x4d41, 0x80, 0x00, 0x5a, 0x70, 0x4d, 0x61, 0x74, 0x6c};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"ambientIntensity", ZpField::SFFloat, ZpField::ExposedField, "0.2"},
      {"diffuseColor", ZpField::SFColor, ZpField::ExposedField, "0.8 0.8 0.8"},
      {"emissiveColor", ZpField::SFColor, ZpField::ExposedField, "0 0 0"},
      {"shininess", ZpField::SFFloat, ZpField::ExposedField, "0.2"},
      {"specularColor", ZpField::SFColor, ZpField::ExposedField, "0 0 0"},
      {"transparency", ZpField::SFFloat, ZpField::ExposedField, "0"},
  };
  static constexpr uint32_t kMaterialChanged = 0x001;

  using ZpNodeClass::ZpNodeClass;

  // Whatever changed, the holders hear 0x001.
  void nodeChanged(uint32_t bits, ZpNode* source) override;
  // A field event reaches the holders (as 0x001) and asks for a redraw.
  uint32_t eventInChanged(short index) override;
  // The values the world gives are told about as it starts, drawn or not.
  void initialize(ZpSceneManager* sceneManager) override;

  // The values, each brought up to date from its routes first.
  float getAmbientIntensity();
  VbColor getDiffuseColor();
  VbColor getEmissiveColor();
  float getShininess();
  VbColor getSpecularColor();
  float getTransparency();

  // One warning for each field whose value lies outside 0 to 1, once per field; the
  // value is drawn clamped to that range. Told as the node starts and whenever an
  // Appearance draws a value an event brought.
  void warnBadValues();

private:
  ZpFieldWarnings badValues_;
};

ZpNode* createZpMaterial(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
