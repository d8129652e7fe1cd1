#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "ZpFieldDecl.h"
#include "ZpFieldSlot.h"
#include "ZpNodeData.h"

class ZpNode;

// One field of a native class's layout: its declaration, where the class keeps it in
// the field block and its route slots (-1 for class field).
struct ZpClassField {
  char const* name;
  ZpField::Type type;
  ZpField::Class cls;
  char const* defaultValue;
  uint16_t offset;
  uint16_t size;
  int16_t routeIn;
  int16_t routeOut;
};

// The field layout of native node class C, computed at compile time from the field
// tables of C and its ancestors: the parent's fields first, then C's own in table
// order, each slot following the previous one; route slots numbered on, route-in
// then route-out for each event field. Being constants, the offsets do not depend on
// the order in which files are initialised.
//
// C names its parent as C::ParentClass and its own fields as C::fieldTable (see
// ZpNodeClass).
template <typename C>
struct ZpNodeLayout {
  using Base = ZpNodeLayout<typename C::ParentClass>;

  static constexpr size_t ownCount = std::size(C::fieldTable);
  static constexpr size_t count = Base::count + ownCount;

private:
  struct Computed {
    std::array<ZpClassField, count> fields{};
    size_t end = 0;
    int32_t nextRoute = 0;
  };

  static constexpr Computed compute() {
    Computed out;
    for (size_t i = 0; i < Base::count; ++i) out.fields[i] = Base::fields[i];
    size_t offset = Base::endOffset;
    int32_t route = Base::nextRouteSlot;
    for (size_t i = 0; i < ownCount; ++i) {
      ZpFieldDecl const& decl = C::fieldTable[i];
      size_t const size = ZpFieldSlot::sizeOf(decl.type);
      bool const event = decl.cls != ZpField::Field;
      out.fields[Base::count + i] = ZpClassField{decl.name,
                                                 decl.type,
                                                 decl.cls,
                                                 decl.defaultValue,
                                                 static_cast<uint16_t>(offset),
                                                 static_cast<uint16_t>(size),
                                                 static_cast<int16_t>(event ? route : -1),
                                                 static_cast<int16_t>(event ? route + 1 : -1)};
      offset += size;
      if (event) route += 2;
    }
    out.end = offset;
    out.nextRoute = route;
    return out;
  }

  static constexpr Computed computed = compute();

  static constexpr bool typesHaveClasses() {
    for (size_t i = 0; i < ownCount; ++i)
      if (ZpFieldSlot::sizeOf(C::fieldTable[i].type) == 0) return false;
    return true;
  }

  static constexpr bool classesValid() {
    for (size_t i = 0; i < ownCount; ++i) {
      auto const cls = static_cast<int32_t>(C::fieldTable[i].cls);
      if (cls < ZpField::Field || cls > ZpField::ExposedField) return false;
    }
    return true;
  }

  static constexpr bool namesUnique() {
    for (size_t i = 0; i < count; ++i)
      for (size_t j = i + 1; j < count; ++j)
        if (std::string_view(computed.fields[i].name) == std::string_view(computed.fields[j].name)) return false;
    return true;
  }

public:
  static_assert(typesHaveClasses(), "a field type without a field class (MFBool, MFImage) cannot be declared");
  static_assert(classesValid(), "field class must be field, eventIn, eventOut or exposedField");

  static constexpr std::array<ZpClassField, count> fields = computed.fields;
  static constexpr size_t endOffset = computed.end;
  static constexpr int32_t nextRouteSlot = computed.nextRoute;

  static_assert(namesUnique(), "a node class and its ancestors declare each field name once");
  static_assert(endOffset <= 0x7fff, "a field block is addressed by signed 16-bit offsets");

  // The layout position of the field named name, or count when there is none.
  static constexpr size_t find(std::string_view name) {
    for (size_t i = 0; i < count; ++i)
      if (std::string_view(fields[i].name) == name) return i;
    return count;
  }
};

// The root: no fields; the first field starts after the block header.
template <>
struct ZpNodeLayout<ZpNode> {
  static constexpr size_t count = 0;
  static constexpr std::array<ZpClassField, 0> fields{};
  static constexpr size_t endOffset = ZpNodeData::headerSize();
  static constexpr int32_t nextRouteSlot = 0;
  static constexpr size_t find(std::string_view) { return 0; }
};
