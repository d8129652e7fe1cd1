#include "pxlNameKey.h"

#include <cstdlib>
#include <cstring>

namespace {

// Locale-independent: names are ASCII identifiers in practice, and the table order
// must not depend on the user's locale.
char foldCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

uint32_t pxlNameKey::hash(const char* name) {
  uint32_t h = 0;
  int shift = 0;
  if (!name) return 0;
  for (const char* p = name; *p; ++p) {
    const int32_t c = static_cast<signed char>(foldCase(*p));
    h ^= uint32_t(c) << shift;
    shift += 17;
    if (shift >= 24) shift -= 24;
  }
  return h;
}

pxlNameKey::pxlNameKey(const char* name) : hash_(hash(name)), name_(strdup(name ? name : "")) {}

pxlNameKey::~pxlNameKey() { std::free(name_); }
