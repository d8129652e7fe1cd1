#include "ZpInterpolatorNode.h"

#include "MFFloat.h"
#include "SField.h"
#include "ZpLog.h"
#include "ZpNodeData.h"
#include "ZpRouteList.h"
#include "ZpSceneManager.h"
#include "ZpTimeManager.h"

namespace {

constexpr uint32_t badKeysWarning = 0x80000530u;

// Only steps that draw no frame leave values unread; a frame reads them all at once, and
// reading one through its routes costs more than working it out as it is sent. Asked at
// every fraction: inline.
inline bool steppedWithoutFrames(ZpSceneManager const* scene) {
  ZpTimeManager const* const time = scene != nullptr ? scene->getTimeManager() : nullptr;
  return time != nullptr && time->isHeldForSteps();
}

}  // namespace

ZpInterpolatorNode::ZpInterpolatorNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                                       unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

void ZpInterpolatorNode::initialize(ZpSceneManager*) {
  checkKeys();
  interval_ = kChanged;
}

void ZpInterpolatorNode::unref() {
  if (deferred_ && getRefCount() == 1) settleDeferred();
  ZpNodeClass::unref();
}

uint32_t ZpInterpolatorNode::eventInChanged(short index) {
  if (index == getID<"set_fraction">()) {
    // After a change of the keys the counts are checked, and reported, as the value comes.
    if (interval_ == kChanged || !steppedWithoutFrames(getSceneMgr()) || !deferValue()) {
      // A value still waiting to be read is overtaken: marked set, the edit stores the new
      // one without working the old one out first.
      if (deferred_) takeDeferred();
      evaluate();
    }
    return 1;
  }
  if (index == getID<"key">()) checkKeys();
  interval_ = kChanged;
  return 1;
}

void ZpInterpolatorNode::eventInAboutToChange(short index) {
  // A value sent on demand is the one of the keys it was sent with.
  if (deferred_ && index != getID<"set_fraction">() && index != deferredOutput()) settleDeferred();
}

void ZpInterpolatorNode::eventOutPulled(short) {
  // The value is worked out now: marked set first, or the edit that stores it would read
  // the output and ask for it again.
  takeDeferred();
  evaluate();
}

bool ZpInterpolatorNode::deferValue() {
  short const out = deferredOutput();
  ZpRouteList* const list = out >= 0 && getNodeData() != nullptr ? getNodeData()->getRouteList() : nullptr;
  // An observer hears each value as it is sent; a value sent on its own way round a loop
  // is worked out as before.
  if (list == nullptr || !list->hasField(out) || list->isObserved(out) || list->isNotifying(out)) return false;
  // The fraction is read now: a second one at the same time reaches the sensor's output
  // but not this node, and must not take this one's place.
  currentFraction();
  // Marked first: a receiver may read the value while it is being sent.
  deferred_ = true;
  markValueChanged();
  return true;
}

ZpRouteList* ZpInterpolatorNode::takeDeferred() {
  deferred_ = false;
  short const out = deferredOutput();
  ZpRouteList* const list = getNodeData() != nullptr ? getNodeData()->getRouteList() : nullptr;
  if (list == nullptr || out < 0 || !list->hasField(out) || list->getEvaluateFrom(out) != ZpRouteList::kFromNode)
    return nullptr;
  list->setEvaluateFrom(out, ZpRouteList::kSet);
  return list;
}

void ZpInterpolatorNode::settleDeferred() {
  ZpRouteList* const list = deferred_ ? takeDeferred() : nullptr;
  if (list == nullptr) return;
  short const out = deferredOutput();
  // Marked as being sent: the edit stores the value and sends nothing.
  bool const wasNotifying = list->isNotifying(out);
  list->setNotifying(out, true);
  evaluate();
  list->setNotifying(out, wasNotifying);
}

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
