/*
 * Keeps the values of a material, tells its holders when one changes and warns of values outside 0
 * to 1. A field event passes through nodeChanged, which replaces the incoming bits with the single
 * material bit, and then asks for a redraw. warnBadValues reads through the getters and only
 * reports: the field values stay as they are, and clamping is left to the drawing side.
 */
#include "ZpMaterial.h"

#include <cmath>
#include <string>

#include "ZpFieldText.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpSceneRedraw.h"

namespace {

ZpNodeFactoryRegistration const registerMaterial{"createZpMaterial", &createZpMaterial};

constexpr uint32_t kBadValuesWarning = 0x8000056bu;

// NaN counts as outside.
bool inUnitRange(float value) { return value >= 0.0f && value <= 1.0f; }

std::string numberText(float value) {
  char text[32];
  ZpFieldText::formatG(text, value);
  return text;
}

}  // namespace

ZpNode* createZpMaterial(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpMaterial::create(data, proto, sceneManager);
}

void ZpMaterial::nodeChanged(uint32_t, ZpNode* source) { ZpNode::nodeChanged(kMaterialChanged, source); }

uint32_t ZpMaterial::eventInChanged(short) {
  // This reaches the override above, so the holders receive kMaterialChanged and not eventChange.
  nodeChanged(eventChange, this);
  zpRequestRedraw(this);
  return 1;
}

void ZpMaterial::initialize(ZpSceneManager* sceneManager) {
  warnBadValues();
  ZpNode::initialize(sceneManager);
}

void ZpMaterial::warnBadValues() {
  // All six values are read before the first warning is posted, so the checks and the texts below
  // use the same readings.
  VbColor const colours[3] = {getDiffuseColor(), getSpecularColor(), getEmissiveColor()};
  float const units[3] = {getAmbientIntensity(), getTransparency(), getShininess()};
  struct Checked {
    char const* name;
    int index;
    std::string text;
    bool bad;
  };
  auto const colour = [&](char const* name, int index, VbColor const& c) {
    // One component is enough to make the colour bad: 0.5, 1.2, 0 fails because of its green, and
    // the warning shows all three numbers.
    return Checked{name, index, numberText(c[0]) + " " + numberText(c[1]) + " " + numberText(c[2]),
                   !inUnitRange(c[0]) || !inUnitRange(c[1]) || !inUnitRange(c[2])};
  };
  auto const unit = [&](char const* name, int index, float value) {
    // Both ends belong to the range: 0 and 1 pass, 1.01 does not.
    return Checked{name, index, numberText(value), !inUnitRange(value)};
  };
  Checked const fields[6] = {unit("ambientIntensity", getID<"ambientIntensity">(), units[0]),
                             colour("diffuseColor", getID<"diffuseColor">(), colours[0]),
                             colour("specularColor", getID<"specularColor">(), colours[1]),
                             colour("emissiveColor", getID<"emissiveColor">(), colours[2]),
                             unit("transparency", getID<"transparency">(), units[1]),
                             unit("shininess", getID<"shininess">(), units[2])};
  for (Checked const& field : fields) {
    // The order of the two tests matters: first() is asked only about a bad value, so a good one
    // does not use up the field's single warning. With a transparency of 1.5 at the start and 2
    // later, only 1.5 is reported.
    if (!field.bad || !badValues_.first(field.index)) continue;
    ZpNodeAtWork const atWork(this);
    ZpLog::postWarn(kBadValuesWarning, "Material %s %s is outside 0 to 1; it is drawn clamped to that range",
                    field.name, field.text.c_str());
  }
}

float ZpMaterial::getAmbientIntensity() {
  return get<"ambientIntensity">().getValue(getNodeData(), static_cast<short>(getID<"ambientIntensity">()));
}

VbColor ZpMaterial::getDiffuseColor() {
  return get<"diffuseColor">().getValue(getNodeData(), static_cast<short>(getID<"diffuseColor">()));
}

VbColor ZpMaterial::getEmissiveColor() {
  return get<"emissiveColor">().getValue(getNodeData(), static_cast<short>(getID<"emissiveColor">()));
}

float ZpMaterial::getShininess() {
  return get<"shininess">().getValue(getNodeData(), static_cast<short>(getID<"shininess">()));
}

VbColor ZpMaterial::getSpecularColor() {
  return get<"specularColor">().getValue(getNodeData(), static_cast<short>(getID<"specularColor">()));
}

float ZpMaterial::getTransparency() {
  return get<"transparency">().getValue(getNodeData(), static_cast<short>(getID<"transparency">()));
}
