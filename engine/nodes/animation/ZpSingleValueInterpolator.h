#pragma once

#include <cstdint>

#include "ZpInterpolatorNode.h"

// The evaluation shared by the interpolators whose output is one value of type T. The
// node class C declares keyValue and value_changed and gives:
//   static T combine(T const& lower, T const& upper, float w)   // w: weight of lower
//   static T noKeysValue()
//   static void reportCounts(int32_t keys, int32_t keyValues)
// A node class that keeps what it works out of the key values gives, in place of combine,
// T combineKept(T const& lower, T const& upper, float w).
template <typename C, typename T>
class ZpSingleValueInterpolator : public ZpNodeClass<C, ZpInterpolatorNode> {
public:
  using ZpNodeClass<C, ZpInterpolatorNode>::ZpNodeClass;

  uint32_t markValueChanged() override {
    auto& out = this->template get<"value_changed">();
    out.setEvaluateFromNode(this->getNodeData(), outID());
    return 1;
  }

  MField const* keyValues() const override { return &this->template get<"keyValue">(); }

  void evaluate() override {
    ZpNodeData* const data = this->getNodeData();
    int32_t keyCount = 0;
    float const* keys = this->currentKeys(keyCount);
    int32_t valueCount = 0;
    T const* values =
        this->template get<"keyValue">().getValues(data, static_cast<short>(this->template getID<"keyValue">()), 0,
                                                   &valueCount);
    if (values == nullptr) valueCount = 0;
    if (this->takeChanged() && keyCount != valueCount) C::reportCounts(keyCount, valueCount);

    auto& out = this->template get<"value_changed">();
    short const outIndex = outID();
    out.beginEditing(data, outIndex);
    out.editLocalValue() = valueAt(this->currentFraction(), keys, keyCount, values, valueCount);
    out.endEditing(data, outIndex);
  }

protected:
  short deferredOutput() const override { return outID(); }

private:
  short outID() const { return static_cast<short>(this->template getID<"value_changed">()); }

  T valueAt(float fraction, float const* keys, int32_t keyCount, T const* values, int32_t valueCount) {
    if (keyCount < 1 || valueCount < 1) return C::noKeysValue();
    if (keyCount == 1 || valueCount == 1) return values[0];
    this->findInterval(fraction, keys, keyCount);
    int32_t const h = this->getIntervalIndex();
    if (h <= 0) return values[0];
    if (h >= keyCount) return values[(keyCount < valueCount ? keyCount : valueCount) - 1];
    // Too few key values: the keys past the last value hold it, so the value never jumps back.
    if (h >= valueCount) return values[valueCount - 1];
    if constexpr (requires(C& node, T const& value) { node.combineKept(value, value, 0.0f); })
      return static_cast<C*>(this)->combineKept(values[h - 1], values[h], this->getWeight());
    else
      return C::combine(values[h - 1], values[h], this->getWeight());
  }
};
