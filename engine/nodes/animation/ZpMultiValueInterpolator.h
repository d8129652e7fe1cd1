#pragma once

#include <cstdint>
#include <type_traits>

#include "ZpInterpolatorNode.h"

// (1 - w) * upper + w * lower, float by float: four at a time, so that the compiler makes
// vector instructions of it, as a morphing mesh's thousands of points come at every step.
inline void blendFloats(float* __restrict out, float const* __restrict lower, float const* __restrict upper,
                        float w, int64_t count) {
  float const u = 1.0f - w;
  int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    out[i] = u * upper[i] + w * lower[i];
    out[i + 1] = u * upper[i + 1] + w * lower[i + 1];
    out[i + 2] = u * upper[i + 2] + w * lower[i + 2];
    out[i + 3] = u * upper[i + 3] + w * lower[i + 3];
  }
  for (; i < count; ++i) out[i] = u * upper[i] + w * lower[i];
}

// The evaluation shared by the interpolators whose output is a list of T: key values
// hold one block of vectors per key, all blocks as long as the output. The node class C
// declares keyValue and value_changed (lists of T) and gives:
//   static T combine(T const& lower, T const& upper, float w)   // w: weight of lower
//   static void reportBlocks(int32_t keyValues, int32_t keys)
// and, when combine is (1 - w) * upper + w * lower on each float of a T made only of floats,
//   static constexpr bool kBlendsFloats = true;
template <typename C, typename T>
class ZpMultiValueInterpolator : public ZpNodeClass<C, ZpInterpolatorNode> {
public:
  using ZpNodeClass<C, ZpInterpolatorNode>::ZpNodeClass;

  uint32_t markValueChanged() override {
    this->template get<"value_changed">().setEvaluateFromNode(this->getNodeData(), outID());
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
    if (this->takeChanged()) {
      blockLength_ = keyCount >= 1 && valueCount >= 1 ? valueCount / keyCount : 0;
      if (keyCount >= 1 && valueCount >= 1 && valueCount % keyCount != 0) C::reportBlocks(valueCount, keyCount);
    }

    auto& out = this->template get<"value_changed">();
    out.beginEditing(data, outID());
    if (keyCount >= 1 && valueCount >= 1) {
      // Resized and filled inside one edit, so receivers see one list of the new length.
      int32_t const b = blockLength_;
      out.setLocalNum(b, nullptr);
      if (b > 0) fill(out, this->currentFraction(), keys, keyCount, values, b);
    }
    out.endEditing(data, outID());
  }

  int32_t getBlockLength() const { return blockLength_; }

protected:
  short deferredOutput() const override { return outID(); }

private:
  short outID() const { return static_cast<short>(this->template getID<"value_changed">()); }

  template <typename List>
  void fill(List& out, float fraction, float const* keys, int32_t keyCount, T const* values, int32_t b) {
    int32_t block = 0;
    if (keyCount > 1) {
      this->findInterval(fraction, keys, keyCount);
      int32_t const h = this->getIntervalIndex();
      if (h >= keyCount) block = keyCount - 1;
      if (h > 0 && h < keyCount) {
        T const* lower = values + static_cast<int64_t>(h - 1) * b;
        T const* upper = values + static_cast<int64_t>(h) * b;
        float const w = this->getWeight();
        // The list already holds b elements (fewer only when it could not grow): written in
        // place, as a morphing mesh's thousands of points come here at every step.
        T* const items = out.editLocalValues();
        int32_t const n = b < out.getNum() ? b : out.getNum();
        if constexpr (requires { C::kBlendsFloats; }) {
          static_assert(std::is_standard_layout_v<T> && sizeof(T) % sizeof(float) == 0);
          constexpr int64_t kFloats = sizeof(T) / sizeof(float);
          if (n > 0) blendFloats(&items[0][0], lower[0].getValue(), upper[0].getValue(), w, n * kFloats);
        } else {
          for (int32_t i = 0; i < n; ++i) items[i] = C::combine(lower[i], upper[i], w);
        }
        return;
      }
    }
    out.setLocalValues(0, b, values + static_cast<int64_t>(block) * b);
  }

  // Vectors per key; worked out at the first evaluation after a change.
  int32_t blockLength_ = 0;
};
