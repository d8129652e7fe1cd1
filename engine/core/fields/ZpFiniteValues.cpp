/*
 * Checks and prints the numbers of float fields through one flat view of their values. floatsOf
 * picks the value type by the field's type code and answers a Floats, which holds a pointer to the
 * first float, the count and how the floats group into elements. allFinite and text both start
 * from that view and walk it as a plain array, so a type added to the switch in floatsOf is
 * covered by both.
 */
#include "ZpFiniteValues.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "MFieldOf.h"
#include "SField.h"
#include "VbColor.h"
#include "ZpFieldText.h"
#include "ZptRotation.h"
#include "ZptVec2f.h"
#include "ZptVec3f.h"

namespace {

// The floats of a value and how many there are; null for a field of another type.
struct Floats {
  float const* first = nullptr;
  size_t count = 0;
  int perElement = 1;
  // Tells an empty list from a field of another type, since first can be null for both.
  bool list = false;
};

template <typename T>
Floats single(ZpField const& field) {
  // Guards the cast below: a member beyond the counted floats, or padding, would make the flat
  // walk read something else.
  static_assert(sizeof(T) == sizeof(float) * ZpValueTraits<T>::components, "a value of plain floats");
  auto const& value = static_cast<SField<T> const&>(field).getLocalValue();
  return {reinterpret_cast<float const*>(&value), size_t(ZpValueTraits<T>::components), ZpValueTraits<T>::components,
          false};
}

template <typename T>
Floats listOf(ZpField const& field) {
  static_assert(sizeof(T) == sizeof(float) * ZpValueTraits<T>::components, "elements of plain floats");
  auto const& list = static_cast<MFieldOf<T> const&>(field);
  return {reinterpret_cast<float const*>(list.getLocalValues()),
          size_t(list.getNum()) * size_t(ZpValueTraits<T>::components), ZpValueTraits<T>::components, true};
}

Floats floatsOf(ZpField const& field) {
  // The casts in single and listOf are unchecked, so each type code must be paired with its own
  // value type here.
  switch (field.getType()) {
    case ZpField::SFFloat: return single<float>(field);
    case ZpField::SFColor: return single<VbColor>(field);
    case ZpField::SFVec3f: return single<ZptVec3f>(field);
    case ZpField::SFVec2f: return single<ZptVec2f>(field);
    case ZpField::SFRotation: return single<ZptRotation>(field);
    case ZpField::MFFloat: return listOf<float>(field);
    case ZpField::MFColor: return listOf<VbColor>(field);
    case ZpField::MFVec3f: return listOf<ZptVec3f>(field);
    case ZpField::MFVec2f: return listOf<ZptVec2f>(field);
    case ZpField::MFRotation: return listOf<ZptRotation>(field);
    default: return {};
  }
}

}  // namespace

bool ZpFiniteValues::allFinite(ZpField const& field) {
  Floats const floats = floatsOf(field);
  if (floats.first == nullptr) return true;
  // The exponent bits all set is infinite or not a number: one test a number, no branch.
  uint32_t unusable = 0;
  // The mask drops the sign, so both infinities are caught: 0x7f800000 and 0xff800000 match, while
  // the largest finite float, 0x7f7fffff, does not.
  for (size_t i = 0; i < floats.count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, floats.first + i, sizeof bits);
    unusable |= static_cast<uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
  }
  return unusable == 0;
}

std::string ZpFiniteValues::text(ZpField const& field) {
  Floats const floats = floatsOf(field);
  if (!floats.list && floats.first == nullptr) return {};
  std::string shown = floats.list ? "[" : "";
  for (size_t i = 0; i < floats.count; ++i) {
    // With perElement 3, the float at i = 3 starts the second element and gets a comma, while i =
    // 4 gets a blank.
    if (i > 0) shown += i % size_t(floats.perElement) == 0 ? ", " : " ";
    else if (floats.list) shown += " ";
    char number[32];
    ZpFieldText::formatG(number, floats.first[i]);
    shown += number;
  }
  if (floats.list) shown += " ]";
  return shown;
}
