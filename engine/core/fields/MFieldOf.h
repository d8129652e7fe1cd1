#pragma once

#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "MField.h"
#include "MFieldEvents.h"
#include "ZpValueTraits.h"

// The list fields of plain values (MFColor, MFFloat, MFInt32, MFRotation, MFTime,
// MFVec2f, MFVec3f): one implementation over the element type. Elements are plain
// bytes, copied in blocks.
template <typename T>
class MFieldOf : public MField {
  using Traits = ZpValueTraits<T>;
  static_assert(std::is_trivially_copyable_v<T>, "list elements are copied as bytes");

public:
  Type getType() const override { return Traits::mfType; }
  size_t size() const override { return sizeof(MFieldOf); }
  size_t elementSize() const override { return sizeof(T); }

  // Token i fills component i % N of element i / N, growing the list to reach it; a
  // partly given last element keeps the default in its missing components.
  void setLocalValue(VbString const& token, int index) override {
    if (index < 0) {
      refusePosition(index);
      return;
    }
    if (T* const element = elementToFill(index / Traits::components))
      Traits::setComponent(*element, index % Traits::components, token);
  }

  // Element i of a list being filled in order, for its values to be written: the list
  // grows to reach it, the new elements holding the default. Null, with a logged error,
  // when the list cannot grow that far.
  T* elementToFill(int i) {
    // A list read in order fills its last element or starts the next one within its
    // room: nearly every value, so it skips the general growth.
    if (buffer_ != nullptr && i <= buffer_->count && i < buffer_->capacity) {
      T* const items = reinterpret_cast<T*>(reinterpret_cast<char*>(buffer_) + headerSize);
      if (i == buffer_->count) {
        ::new (items + i) T(Traits::mfDefault());
        buffer_->count = i + 1;
      }
      return items + i;
    }
    reserveFor(i);
    if (!ensureSpaceFor(i)) return nullptr;
    return data() + i;
  }

  void copyValue(ZpField const* source, ZpNodeAuditor*) override { genericCopyValue(source); }

  int write1Value(FILE* file, int i, int, int) const override {
    if (i < 0 || i >= getNum()) return 0;
    return Traits::write(file, data()[i]);
  }

  bool isEqual(ZpField const* other) const override {
    if (other == nullptr || other->getType() != getType()) return false;
    auto const* list = static_cast<MFieldOf const*>(other);
    if (list->getNum() != getNum()) return false;
    for (int i = 0; i < getNum(); ++i)
      if (!Traits::equal(data()[i], list->data()[i])) return false;
    return true;
  }

  // Null for an empty list.
  T const* getLocalValues() const { return data(); }
  // The caller passes i below getNum().
  T const& get1LocalValue(int i) const { return data()[i]; }
  // The elements below getNum(), to be written in place: no growth, no events.
  T* editLocalValues() { return data(); }
  // Stores v at i, growing the list to i + 1 when needed; no events.
  void set1LocalValue(int i, T const& v) {
    T const value = v;  // v may be an element of this list, which growth can move
    if (ensureSpaceFor(i)) data()[i] = value;
  }
  // Copies n values to positions first .. first + n - 1, growing as needed; no events.
  void setLocalValues(int first, int n, T const* values) {
    if (n <= 0) return;
    if (first < 0 || values == nullptr || n > INT32_MAX - first) {
      refusePosition(first);
      return;
    }
    // Values taken from this very list must survive the growth that may move it.
    T const* const begin = data();
    if (begin != nullptr && values >= begin && values < begin + getCapacity()) {
      std::vector<T> const copy(values, values + n);
      if (ensureSpace(first + n)) std::memcpy(data() + first, copy.data(), static_cast<size_t>(n) * sizeof(T));
      return;
    }
    if (ensureSpace(first + n)) std::memcpy(data() + first, values, static_cast<size_t>(n) * sizeof(T));
  }

  // The event side (see ZpField): data and index name this list in its node.
  //
  // The current elements from first on, and their count; these may be a route source's
  // elements, this list's storage is not changed. Null when first is not below the count.
  T const* getValues(ZpNodeData* data, short index, int32_t first, int32_t* count) {
    return Events::getValues(*this, data, index, first, count);
  }
  // Element i of the current value; a position beyond the count is refused (logged) and
  // reads as the default element.
  T const& get1Value(ZpNodeData* data, short index, int i) { return Events::get1Value(*this, data, index, i); }
  // Stores v at i (growing the list) over the current value and pushes.
  void set1Value(ZpNodeData* data, short index, int i, T const& v) { Events::set1Value(*this, data, index, i, v); }
  // A value from a script or an authoring client: stored, then pushed when the node
  // accepts it.
  void set1JavaValue(ZpNodeData* data, short index, int i, T const& v) {
    Events::set1JavaValue(*this, data, index, i, v);
  }
  // The list becomes the n values, and is pushed.
  void setAllValues(ZpNodeData* data, short index, int n, T const* values) {
    Events::setAllValues(*this, data, index, n, values);
  }
  void setAllJavaValues(ZpNodeData* data, short index, int n, T const* values) {
    Events::setAllJavaValues(*this, data, index, n, values);
  }
  // The n values at first .. first + n - 1 over the current value, and pushed.
  void setValues(ZpNodeData* data, short index, int first, int n, T const* values) {
    Events::setValues(*this, data, index, first, n, values);
  }

protected:
  using Events = MFieldEvents<MFieldOf, T>;
  friend Events;

  void constructElement(void* place) override { ::new (place) T(Traits::mfDefault()); }
  void copyElements(MField const& source, int n, ZpNodeAuditor*) override { Events::copyElements(*this, source, n); }

  T* data() const { return static_cast<T*>(elements()); }
};
