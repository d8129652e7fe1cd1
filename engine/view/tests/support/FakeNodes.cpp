/*
 * Limits a fake light's colour and intensities to 0..1, counting each call.
 */
#include "FakeNodes.h"

#include <algorithm>
#include <cmath>

namespace viewtest {

void FakeLight::clampValues()
{
  ++clamps;
  // std::clamp would return NaN unchanged.
  auto clamp = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  for (float& c : color) c = clamp(c);
  intensity = clamp(intensity);
  ambientIntensity = clamp(ambientIntensity);
}

}  // namespace viewtest
