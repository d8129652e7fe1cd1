#pragma once

// Reading and writing single elements of every data type at an element index
// (a bit index for the bit type, most significant bit first). Buffers may be
// unaligned, so every access goes through memcpy. Shared by the converter
// kernels, the typed pixel and the lookup tables.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "pxlTypes.h"

namespace pxl_detail {

template <int Type>
struct Elem;
template <> struct Elem<pxlDataBit> { using T = uint8_t; };
template <> struct Elem<pxlDataUChar> { using T = uint8_t; };
template <> struct Elem<pxlDataChar> { using T = int8_t; };
template <> struct Elem<pxlDataUShort> { using T = uint16_t; };
template <> struct Elem<pxlDataShort> { using T = int16_t; };
template <> struct Elem<pxlDataUInt> { using T = uint32_t; };
template <> struct Elem<pxlDataInt> { using T = int32_t; };
template <> struct Elem<pxlDataFloat> { using T = float; };
template <> struct Elem<pxlDataDouble> { using T = double; };

template <int Type>
constexpr bool isFloating = Type == pxlDataFloat || Type == pxlDataDouble;

// The value a source element yields: integers widened to 64 bits (zero- or
// sign-extended as their type says), floating types as they are.
template <int Type>
using Value = std::conditional_t<Type == pxlDataFloat, float, std::conditional_t<Type == pxlDataDouble, double, int64_t>>;

// Float-to-integer truncation toward zero as the hardware does it: values outside
// the 64-bit range and NaN give the most negative 64-bit integer (whose low 8, 16
// and 32 bits are all 0). A plain cast would be undefined there.
inline int64_t truncToInt64(double v) {
  if (v >= -9223372036854775808.0 && v < 9223372036854775808.0) return static_cast<int64_t>(v);
  return INT64_MIN;
}

template <int Type>
inline Value<Type> load(const unsigned char* base, int64_t index) {
  if constexpr (Type == pxlDataBit) {
    return (base[index >> 3] >> (7 - (index & 7))) & 1;
  } else {
    typename Elem<Type>::T v;
    std::memcpy(&v, base + index * int64_t(sizeof v), sizeof v);
    return static_cast<Value<Type>>(v);
  }
}

// Stores a value by the kernels' rule: integer destinations keep the low bits of
// the value (a floating value truncated toward zero first), a bit destination is
// set when that is non-zero (low 32 bits for a floating value), floating
// destinations take the value rounded to their precision.
template <int Type, class V>
inline void store(unsigned char* base, int64_t index, V v) {
  if constexpr (Type == pxlDataBit) {
    bool set;
    if constexpr (std::is_floating_point_v<V>)
      set = static_cast<uint32_t>(truncToInt64(double(v))) != 0;
    else
      set = v != 0;
    unsigned char& byte = base[index >> 3];
    const unsigned char mask = static_cast<unsigned char>(0x80u >> (index & 7));
    byte = set ? (byte | mask) : (byte & ~mask);
  } else {
    using T = typename Elem<Type>::T;
    T out;
    if constexpr (isFloating<Type>)
      out = static_cast<T>(v);
    else if constexpr (std::is_floating_point_v<V>)
      out = static_cast<T>(truncToInt64(double(v)));  // modular: keeps the low bits
    else
      out = static_cast<T>(v);
    std::memcpy(base + index * int64_t(sizeof out), &out, sizeof out);
  }
}

// Run-time dispatch over the nine types; false for any other type value.
bool loadAsDouble(int type, const void* base, int64_t index, double& out);
bool storeDouble(int type, void* base, int64_t index, double value);

}  // namespace pxl_detail
