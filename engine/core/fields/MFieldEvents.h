#pragma once

#include <cstdint>
#include <vector>

#include "MField.h"

// The typed event operations shared by the value lists (MFieldOf<T> and MFString),
// written once against their local accessors. `List` is the list class, `T` its
// element type.
template <typename List, typename T>
struct MFieldEvents {
  static List const& current(List& self, ZpNodeData* data, short index) {
    return static_cast<List const&>(self.currentList(data, index));
  }

  static void copyElements(List& self, MField const& source, int n) {
    self.setLocalValues(0, n, static_cast<List const&>(source).getLocalValues());
  }

  static T const* getValues(List& self, ZpNodeData* data, short index, int32_t first, int32_t* count) {
    List const& list = current(self, data, index);
    if (count) *count = list.getNum();
    if (first < 0 || first >= list.getNum()) return nullptr;
    return list.getLocalValues() + first;
  }

  static T const& get1Value(List& self, ZpNodeData* data, short index, int i) {
    if (T const* value = getValues(self, data, index, i, nullptr)) return *value;
    self.refusePosition(i);
    static T const none{};
    return none;
  }

  static void set1Value(List& self, ZpNodeData* data, short index, int i, T const& v) {
    T const value = v;  // v may sit in the route source, which the take-over reads
    bool const routed = self.hasRoutes(data, index);
    if (routed) self.takeOverSource(data, index);
    self.set1LocalValue(i, value);
    if (routed) self.setSFValue(data, index);
  }

  static void set1JavaValue(List& self, ZpNodeData* data, short index, int i, T const& v) {
    T const value = v;
    MField::aboutToChange(data, index);
    if (!self.hasRoutes(data, index)) {
      self.set1LocalValue(i, value);
      MField::askNode(data, index);  // the answer matters only for the push
      return;
    }
    self.takeOverSource(data, index);
    self.set1LocalValue(i, value);
    self.acceptAndPush(data, index);
  }

  static void replace(List& self, int n, T const* values) {
    if (n > 0 && values) {
      self.setLocalValues(0, n, values);
      if (self.getNum() < n) return;  // refused growth, logged
    }
    self.setLocalNum(n, nullptr);
  }

  static void setAllValues(List& self, ZpNodeData* data, short index, int n, T const* values) {
    replace(self, n, values);
    self.setSFValue(data, index);
  }

  static void setAllJavaValues(List& self, ZpNodeData* data, short index, int n, T const* values) {
    MField::aboutToChange(data, index);
    replace(self, n, values);
    if (self.hasRoutes(data, index)) self.acceptAndPush(data, index);
    else MField::askNode(data, index);
  }

  static void setValues(List& self, ZpNodeData* data, short index, int first, int n, T const* values) {
    if (self.isFedByRoute(data, index)) {
      // The source's value first; values may point into this list, which that rewrites.
      std::vector<T> const copy(values != nullptr && n > 0 ? values : nullptr,
                                values != nullptr && n > 0 ? values + n : nullptr);
      self.copyFromSource(data, index);
      self.setLocalValues(first, n, copy.empty() ? values : copy.data());
    } else {
      self.setLocalValues(first, n, values);
    }
    self.setSFValue(data, index);
  }
};
