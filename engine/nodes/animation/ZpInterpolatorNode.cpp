#include "ZpInterpolatorNode.h"

#include "MFFloat.h"
#include "SField.h"
#include "ZpLog.h"

namespace {

constexpr uint32_t badKeysWarning = 0x80000530u;

}  // namespace

ZpInterpolatorNode::ZpInterpolatorNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                                       unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

void ZpInterpolatorNode::initialize(ZpSceneManager*) {
  checkKeys();
  interval_ = kChanged;
}

uint32_t ZpInterpolatorNode::eventInChanged(short index) {
  if (index == getID<"set_fraction">()) {
    evaluate();
    return 1;
  }
  if (index == getID<"key">()) checkKeys();
  interval_ = kChanged;
  return 1;
}

void ZpInterpolatorNode::eventOutPulled(short) { evaluate(); }

uint32_t ZpInterpolatorNode::markValueChanged() { return 1; }

void ZpInterpolatorNode::evaluate() {}

void ZpInterpolatorNode::checkKeys() {
  int32_t count = 0;
  float const* keys = currentKeys(count);
  for (int32_t i = 1; i < count; ++i) {
    if (!(keys[i] >= keys[i - 1]))
      ZpLog::postWarn(badKeysWarning, "Interpolator has bad key values:  value %d (%f) is less than value %d (%f)", i,
                      static_cast<double>(keys[i]), i - 1, static_cast<double>(keys[i - 1]));
  }
}

uint32_t ZpInterpolatorNode::searchInterval(float fraction, float const* keys, int32_t n) {
  if (n < 1 || keys == nullptr) {
    interval_ = kNoKeys;
    return 0;
  }
  if (fraction < keys[0]) {
    interval_ = 0;
    return 1;
  }
  if (fraction >= keys[n - 1]) {
    interval_ = n;
    return 1;
  }
  int32_t lower = 0;
  int32_t upper = n;
  int32_t const cached = interval_;
  if (cached > 0 && cached < n) {
    if (fraction > keys[cached - 1]) {
      if (fraction < keys[cached]) {
        weight_ = static_cast<float>((keys[cached] - fraction) * inverseGap_);
        return 1;
      }
      lower = cached;
    } else {
      upper = cached - 1;
    }
  }
  while (lower + 1 < upper) {
    int32_t const mid = (lower + upper) / 2;
    if (fraction < keys[mid])
      upper = mid;
    else
      lower = mid;
  }
  if (upper >= n) {
    // Only a fraction or keys that compare with nothing (NaN) get here: the last value.
    interval_ = n;
    return 1;
  }
  if (keys[lower] < keys[upper]) {
    inverseGap_ = 1.0 / (static_cast<double>(keys[upper]) - keys[lower]);
    weight_ = static_cast<float>(inverseGap_ * (keys[upper] - fraction));
  } else {
    inverseGap_ = 1.0;
    weight_ = 0.0f;
  }
  interval_ = upper;
  return 1;
}
