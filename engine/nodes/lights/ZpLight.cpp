/*
 * Keeps a light's colour, intensity and ambient intensity clamped to 0..1 beside the raw fields.
 * initialize and field events other than "on" run clampValues, which refreshes the copies the
 * getters hand to the renderer and posts a single warning for the fields found bad for the first
 * time.
 */
#include "ZpLight.h"

#include <cmath>

#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpSceneManager.h"

namespace {

// Into 0..1; not a number becomes 0. Answers whether the value changed.
bool clampUnit(float& value) {
  float const clamped = std::isnan(value) || value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  // NaN equals nothing, so replacing it by 0 counts as a change; 2 becomes 1 and answers true, 0.5
  // answers false.
  bool const changed = !(clamped == value);
  value = clamped;
  return changed;
}

}  // namespace

void ZpLight::requestRedraw() {
  if (ZpSceneManager* manager = getSceneMgr()) manager->requestRedraw(0);
}

bool ZpLight::isOn() { return get<"on">().getValue(getNodeData(), static_cast<short>(getID<"on">())); }

uint32_t ZpLight::eventInChanged(short index) {
  requestRedraw();
  if (index != static_cast<short>(getID<"on">())) clampValues();
  return 1;
}

void ZpLight::initialize(ZpSceneManager* sceneManager) {
  clampValues();
  getDirection();
  ZpNode::initialize(sceneManager);
}

void ZpLight::getColor(float rgb[3]) {
  for (int i = 0; i < 3; ++i) rgb[i] = clampedColor_[i];
}

void ZpLight::clampValues() {
  ZpNodeData* const data = getNodeData();
  VbColor const colour = get<"color">().getValue(data, static_cast<short>(getID<"color">()));
  float rgb[3] = {colour[0], colour[1], colour[2]};
  float intensity = get<"intensity">().getValue(data, static_cast<short>(getID<"intensity">()));
  float ambient = get<"ambientIntensity">().getValue(data, static_cast<short>(getID<"ambientIntensity">()));
  bool colourChanged = false;
  // clampUnit stands left of the || so that later components are still clamped after one has
  // changed.
  for (float& component : rgb) colourChanged = clampUnit(component) || colourChanged;
  // Each field with a bad value is told once.
  bool const freshColour = colourChanged && warned_.first(getID<"color">());
  // warned_ is asked only after a clamp, so a good value does not use up the field's warning.
  bool const freshIntensity = clampUnit(intensity) && warned_.first(getID<"intensity">());
  bool const freshAmbient = clampUnit(ambient) && warned_.first(getID<"ambientIntensity">());
  bool const fresh = freshColour || freshIntensity || freshAmbient;
  clampedColor_ = VbColor(rgb[0], rgb[1], rgb[2]);
  clampedIntensity_ = intensity;
  clampedAmbient_ = ambient;
  if (!fresh) return;
  ZpNodeAtWork const atWork(this);
  ZpLog::postWarn(static_cast<uint32_t>(-1), "%s", kBadValues);
}
