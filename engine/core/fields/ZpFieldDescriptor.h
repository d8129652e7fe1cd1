#pragma once

#include <cstdint>

#include "VbName.h"
#include "ZpField.h"

// One declared field of a prototype. Declared values place the field in a block laid
// out in declaration order; class values where the native node class keeps it (-2
// until a class binds the field). Route slots are -1 for class field.
struct ZpFieldDescriptor {
  static constexpr int16_t unbound = -2;

  VbName name;
  uint32_t typeAndClass = 0;  // ZpField::makeDescriptor
  int16_t declaredOffset = 0;
  int16_t declaredRouteIn = -1;
  int16_t declaredRouteOut = -1;
  int16_t classOffset = unbound;
  int16_t classRouteIn = unbound;
  int16_t classRouteOut = unbound;
  // Owned by the prototype; null in a copy's descriptors.
  ZpField* defaultValue = nullptr;

  ZpField::Type getType() const { return ZpField::descriptorType(typeAndClass); }
  ZpField::Class getClass() const { return ZpField::descriptorClass(typeAndClass); }
};
