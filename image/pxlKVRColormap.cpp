#include "pxlKVRColormap.h"

#include <array>
#include <cstddef>

namespace {

constexpr int kFirst = 32;
constexpr int kLast = 255;
constexpr int kLength = kLast - kFirst + 1;

// Channel after channel, as the table stores them.
constexpr std::array<unsigned char, 3 * kLength> makeEntries() {
  std::array<unsigned char, 3 * kLength> e{};
  for (int i = kFirst; i <= kLast; ++i) {
    int r, g, b;
    if (i < 56) {
      r = g = b = 255 * (i - 31) / 25;
    } else {
      const int j = i - 56;
      r = 255 * ((j / 8) % 5) / 4;
      g = 255 * (j % 8) / 7;
      b = 255 * (j / 40) / 4;
    }
    e[std::size_t(i - kFirst)] = static_cast<unsigned char>(r);
    e[std::size_t(kLength + i - kFirst)] = static_cast<unsigned char>(g);
    e[std::size_t(2 * kLength + i - kFirst)] = static_cast<unsigned char>(b);
  }
  return e;
}

constexpr auto kEntries = makeEntries();

}  // namespace

// Each map gets its own copy of the constant entries: a setVal on one must not
// write into read-only memory or change every other map.
pxlKVRColormap::pxlKVRColormap() : pxlColormap(3, pxlDataUChar, kFirst, kLast) {
  if (data_) {
    const unsigned char* src = kEntries.data();
    unsigned char* dst = static_cast<unsigned char*>(data_);
    for (std::size_t k = 0; k < kEntries.size(); ++k) dst[k] = src[k];
  }
}

pxlKVRColormap::~pxlKVRColormap() = default;
