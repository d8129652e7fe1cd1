#pragma once

#include <cstdint>
#include <limits>

// Four-component size: width, height, depth and channel count.
struct pxlSize {
  int x, y, z, c;

  pxlSize() = default;  // fields left unset; plug-ins fill them
  pxlSize(int x_, int y_, int c_) : x(x_), y(y_), z(1), c(c_) {}
  pxlSize(int x_, int y_, int z_, int c_) : x(x_), y(y_), z(z_), c(c_) {}
  pxlSize(const pxlSize&) = default;
  pxlSize& operator=(const pxlSize&) = default;

  // The product x * y * z * c. Sizes come from untrusted file headers, so the
  // product saturates at the int limits instead of wrapping.
  explicit operator int() const {
    constexpr uint64_t cap = uint64_t(1) << 31;
    const int parts[4] = {x, y, z, c};
    bool negative = false;
    uint64_t magnitude = 1;
    for (int v : parts) {
      if (v == 0) return 0;
      negative ^= v < 0;
      const uint64_t a = v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v);
      magnitude *= a;  // both factors are at most 2^31
      if (magnitude > cap) magnitude = cap;
    }
    if (negative) return magnitude >= cap ? std::numeric_limits<int>::min() : -int(magnitude);
    return magnitude >= cap ? std::numeric_limits<int>::max() : int(magnitude);
  }
};
