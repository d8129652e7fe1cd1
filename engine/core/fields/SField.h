#pragma once

#include <new>
#include <type_traits>

#include "ZpField.h"
#include "ZpValueTraits.h"

// A single-valued field of a plain value type: SField<bool> (SFBool),
// SField<VbColor>, SField<float>, SField<VbImage>, SField<int32_t> (SFInt32),
// SField<ZptRotation>, SField<VbString>, SField<VbTime>, SField<ZptVec2f> and
// SField<ZptVec3f>. Node references live in SFNode.
template <typename T>
class SField : public ZpField {
  using Traits = ZpValueTraits<T>;

public:
  SField() : value_(Traits::sfDefault()) {}

  void destroy(ZpNodeAuditor*) override {
    // Only strings and images own storage; the others have nothing to give back.
    if constexpr (!std::is_trivially_copyable_v<T>) value_ = T();
  }
  Type getType() const override { return Traits::sfType; }
  size_t size() const override { return sizeof(SField); }

  void setLocalValue(VbString const& token, int index) override { Traits::setToken(value_, index, token); }
  void takeLocalValue(VbString&& token, int index) override {
    if constexpr (std::is_same_v<T, VbString>) {
      if (index == 0) value_ = std::move(token);
    } else {
      setLocalValue(token, index);
    }
  }
  // Stores a value without any event.
  void setLocalValue(T const& value) { value_ = value; }
  T const& getLocalValue() const { return value_; }
  // For changes made in place (bracketed by the node's editing calls).
  T& editLocalValue() { return value_; }

  void copyValue(ZpField const* source, ZpNodeAuditor*) override {
    if (checkSource(source)) value_ = static_cast<SField const*>(source)->value_;
  }

  int writeValue(FILE* file, int indent, int step) const override {
    if constexpr (std::is_same_v<T, VbImage>) {
      return Traits::write(file, value_, indent, step);
    } else {
      (void)indent;
      (void)step;
      return Traits::write(file, value_);
    }
  }

  bool isEqual(ZpField const* other) const override {
    return other != nullptr && other->getType() == getType() &&
           Traits::equal(value_, static_cast<SField const*>(other)->value_);
  }

  void pullValues(ZpNodeData* data, short index) override { getSFValue(data, index); }
  // The current value of field index of data, brought up to date from its routes.
  T const& getValue(ZpNodeData* data, short index) {
    // A pull answers this field or one of its type, which for plain values is an SField<T>:
    // the copy needs no check and no virtual call.
    if (ZpField const* const source = pullSFSource(data, index); source != this)
      value_ = static_cast<SField const*>(source)->value_;
    return value_;
  }
  // Stores value and sends it along the field's routes.
  void setValue(ZpNodeData* data, short index, T const& value) {
    value_ = value;
    setSFValue(data, index);
  }

protected:
  ZpField* constructAt(void* place) const override { return ::new (place) SField; }

private:
  T value_;
};

extern template class SField<bool>;
extern template class SField<VbColor>;
extern template class SField<float>;
extern template class SField<VbImage>;
extern template class SField<int32_t>;
extern template class SField<ZptRotation>;
extern template class SField<VbString>;
extern template class SField<VbTime>;
extern template class SField<ZptVec2f>;
extern template class SField<ZptVec3f>;
