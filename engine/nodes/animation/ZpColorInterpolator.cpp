#include "ZpColorInterpolator.h"

#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpColorInterpolator", &createZpColorInterpolator};

}  // namespace

ZpNode* createZpColorInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpColorInterpolator::create(data, proto, sceneManager);
}

void ZpColorInterpolator::reportCounts(int32_t keys, int32_t keyValues) {
  ZpLog::postWarn(0x40000503u, "ColorInterpolator: # keys (%d)  !=  # keyValues (%d)", keys, keyValues);
}

VbColor ZpColorInterpolator::combine(VbColor const& lower, VbColor const& upper, float w) {
  float low[3];
  float high[3];
  lower.getHSVValue(low);
  upper.getHSVValue(high);
  // A grey or black end has no hue of its own: it takes the other end's, so that fading
  // from black to red stays red.
  constexpr float kNoHue = 0.01f;
  if (low[1] <= kNoHue || low[2] <= kNoHue)
    low[0] = high[0];
  else if (high[1] <= kNoHue || high[2] <= kNoHue)
    high[0] = low[0];
  float hsv[3];
  for (int i = 0; i < 3; ++i) hsv[i] = (1.0f - w) * high[i] + w * low[i];
  VbColor result;
  result.setHSVValue(hsv);
  return result;
}
