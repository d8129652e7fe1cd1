/*
 * Overflow-checked size arithmetic and the malloc wrapper that takes its result: a refused
 * product, -1, becomes a null buffer.
 */
#include "detail/ZpBytes.h"

#include <cstdlib>

int64_t ZpBytes::product(int64_t a, int64_t b, int64_t c, int64_t d, int64_t limit) {
  const int64_t factors[4] = {a, b, c, d};
  int64_t p = 1;
  for (int64_t f : factors) {
    if (f < 0) return -1;
    if (f == 0) return 0;
    if (p > limit / f) return -1;  // before multiplying: 100000^2 * 4 must not wrap
    p *= f;
  }
  return p;
}

unsigned char* ZpBytes::allocate(int64_t bytes) {
  if (bytes < 0) return nullptr;
  // malloc(0) may return null, which would look like a failure.
  return static_cast<unsigned char*>(std::malloc(size_t(bytes > 0 ? bytes : 1)));
}
