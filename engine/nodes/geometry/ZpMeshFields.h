#pragma once

#include <cstdint>
#include <span>

#include "MFInt32.h"

class ZpNodeData;

// Field helpers of the indexed geometries.

// The list as the checks and the face set read it; empty for an empty field.
inline std::span<int32_t const> zpIndexList(MFInt32 const& field) {
  int32_t const* values = field.getLocalValues();
  return values != nullptr ? std::span<int32_t const>(values, static_cast<size_t>(field.getNum()))
                           : std::span<int32_t const>();
}

// Replaces list by the values of the eventIn at index; answers bit.
inline uint32_t zpTakeIndexEvent(MFInt32& eventIn, ZpNodeData* data, short index, MFInt32& list, uint32_t bit) {
  int32_t count = 0;
  int32_t const* values = eventIn.getValues(data, index, 0, &count);
  list.setLocalNum(0, nullptr);
  if (values != nullptr && count > 0) list.setLocalValues(0, count, values);
  return bit;
}
