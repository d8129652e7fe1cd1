/*
 * Turns the node's colour field into one back-end array, made on first request and kept until a
 * change or a cache drop. Values within range are passed on straight from the field; otherwise a
 * clamped copy is made in clamped_ and passed instead, leaving the field as it is.
 */
#include "ZpColor.h"

#include <new>
#include <utility>

#include "MFColor.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registerColor{"createZpColor", &ZpColor::create};

constexpr uint32_t kOutOfRangeWarning = 0x80000628u;
constexpr uint32_t kClampBufferWarning = 0x80000629u;

// Not a number counts as below the range.
bool inRange(float value) { return value >= 0.0f && value <= 1.0f; }
float clampComponent(float value) { return value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f); }

}  // namespace

KelColors* ZpColor::getKelColors() {
  if (array_.valid) return array_.as<KelColors>();
  int32_t count = 0;
  VbColor const* colors = get<"color">().getValues(getNodeData(), getID<"color">(), 0, &count);
  if (colors == nullptr) count = 0;
  bool refused = false;
  KelArray* array = array_.make(getSceneMgr(), &refused);
  if (array == nullptr) {
    // Leaving valid unset makes the next request try again. A refusal sets it below, so the
    // failure is logged once and not retried on each request.
    if (!refused) return nullptr;  // no renderer yet: nothing settled
    ZpLog::postWarn(static_cast<uint32_t>(-1), "Color node out of memory");
    array_.valid = true;
    return nullptr;
  }
  array_.valid = true;

  float const* values = count > 0 ? colors->getValue() : nullptr;
  int32_t const components = count * 3;
  int32_t bad = -1;
  // The colours are scanned as one run of floats and the search stops at the first bad one.
  // Component 7 is reported as element 7 / 3 = 2, the third colour.
  for (int32_t i = 0; i < components && bad < 0; ++i)
    if (!inRange(values[i])) bad = i;
  if (bad < 0) {
    clamped_.clear();
    clamped_.shrink_to_fit();
    array->setData(values, count);
    return array_.as<KelColors>();
  }
  // The exchange sets the flag and yields its old value, so only the first bad array of this node
  // is reported.
  if (!std::exchange(rangeWarned_, true)) {
    ZpNodeAtWork const atWork(this);
    ZpLog::postWarn(kOutOfRangeWarning, "Color node has a RGB value (element %d) outside range [0-1]", bad / 3);
  }
  try {
    clamped_.resize(static_cast<size_t>(components));
  } catch (std::bad_alloc const&) {
    ZpLog::postWarn(kClampBufferWarning, "Color node: error allocating array for clamped color values");
    // The array stays valid but empty, so later requests return it without trying the allocation
    // again.
    array->setData(nullptr, 0);
    return array_.as<KelColors>();
  }
  for (int32_t i = 0; i < components; ++i) clamped_[static_cast<size_t>(i)] = clampComponent(values[i]);
  array->setData(clamped_.data(), count);
  return array_.as<KelColors>();
}

uint32_t ZpColor::eventInChanged(short) {
  // A new array each time, so a holder never draws an array changing under it.
  destroyKelCaches();
  array_.fieldChanged(*this, kChangeBit);
  return 1;
}

void ZpColor::destroyKelCaches() { array_.drop(*this, kChangeBit); }
