/*
 * Moves a point along cubic Bezier segments as the fraction runs through the keys. evaluate
 * fetches the three lists, checks their counts once after a change and stores the point that
 * valueAt works out. For a value sent on demand, markValueChanged only flags the output, and
 * evaluate waits for a read. Lists of the wrong length bring a warning, not a stop: valueAt falls
 * back on the entries it has.
 */
#include "ZpCurveInterpolator.h"

#include "MFVec3f.h"
#include "SField.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

constexpr uint32_t countsWarning = 0x40000549u;

ZpNodeFactoryRegistration const registration{"createZpCurveInterpolator", &createZpCurveInterpolator};

}  // namespace

ZpNode* createZpCurveInterpolator(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpCurveInterpolator::create(data, proto, sceneManager);
}

uint32_t ZpCurveInterpolator::markValueChanged() {
  get<"value_changed">().setEvaluateFromNode(getNodeData(), static_cast<short>(getID<"value_changed">()));
  return 1;
}

void ZpCurveInterpolator::evaluate() {
  ZpNodeData* const data = getNodeData();
  int32_t keyCount = 0;
  float const* keys = currentKeys(keyCount);
  int32_t valueCount = 0;
  ZptVec3f const* values = get<"keyValue">().getValues(data, static_cast<short>(getID<"keyValue">()), 0, &valueCount);
  if (values == nullptr) valueCount = 0;
  int32_t tangentCount = 0;
  ZptVec3f const* tangents =
      get<"tangentValue">().getValues(data, static_cast<short>(getID<"tangentValue">()), 0, &tangentCount);
  if (tangents == nullptr) tangentCount = 0;
  // Asked before valueAt, whose search overwrites the changed mark and would leave wrong counts
  // unreported.
  if (takeChanged()) reportCounts(keyCount, valueCount, tangentCount);

  auto& out = get<"value_changed">();
  short const outID = static_cast<short>(getID<"value_changed">());
  out.beginEditing(data, outID);
  out.editLocalValue() = valueAt(currentFraction(), keys, keyCount, values, valueCount, tangents, tangentCount);
  out.endEditing(data, outID);
}

// Names only the counts that disagree: two tangents per segment between keys.
void ZpCurveInterpolator::reportCounts(int32_t keys, int32_t keyValues, int32_t tangents) {
  bool const values = keyValues != keys;
  // Three keys make two segments and so need four tangents.
  bool const segments = tangents != 2 * keys - 2;
  if (values && segments)
    ZpLog::postWarn(countsWarning,
                    "CurveInterpolator: # keys (%d)  !=  # keyValues (%d) and # tangentValues (%d)  != 2x (# keys "
                    "(%d) - 1)",
                    keys, keyValues, tangents, keys);
  else if (values)
    ZpLog::postWarn(countsWarning, "CurveInterpolator: # keys (%d)  !=  # keyValues (%d)", keys, keyValues);
  else if (segments)
    ZpLog::postWarn(countsWarning, "CurveInterpolator: # tangentValues (%d)  != 2x (# keys (%d) - 1)", tangents, keys);
}

ZptVec3f ZpCurveInterpolator::valueAt(float fraction, float const* keys, int32_t keyCount, ZptVec3f const* values,
                                      int32_t valueCount, ZptVec3f const* tangents, int32_t tangentCount) {
  if (keyCount < 1 || valueCount < 1) return ZptVec3f();
  if (keyCount == 1 || valueCount == 1) return values[0];
  findInterval(fraction, keys, keyCount);
  int32_t const h = getIntervalIndex();
  if (h <= 0) return values[0];
  // At or past the last key: its value, or the last one there is, so three keys with two values
  // end on values[1].
  if (h >= keyCount) return values[(keyCount < valueCount ? keyCount : valueCount) - 1];
  // Too few key values: the keys past the last value hold it.
  if (h >= valueCount) return values[valueCount - 1];
  int32_t const segment = h - 1;
  ZptVec3f const& p0 = values[segment];
  ZptVec3f const& p1 = values[segment + 1];
  int64_t const first = 2 * static_cast<int64_t>(segment);
  // A missing control point falls onto its end of the segment. With both missing the path is
  // straight but eased: at u 0.25 the point has covered 0.15625 of it.
  ZptVec3f const& c0 = first < tangentCount ? tangents[first] : p0;
  ZptVec3f const& c1 = first + 1 < tangentCount ? tangents[first + 1] : p1;
  // The weight is the lower key's, so u grows from p0 to p1. Keys 0, 0.5, 1 and fraction 0.625
  // give h 2, weight 0.75, u 0.25 and the control points tangents[2] and tangents[3].
  float const u = 1.0f - getWeight();
  float const v = 1.0f - u;
  return (v * v * v) * p0 + (3.0f * u * v * v) * c0 + (3.0f * u * u * v) * c1 + (u * u * u) * p1;
}
