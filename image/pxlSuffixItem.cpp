/*
 * Keeps its own copy of the suffix text (null stays null) and frees it on destruction.
 */
#include "pxlSuffixItem.h"

#include <cstdlib>
#include <cstring>

pxlSuffixItem::pxlSuffixItem(const char* suffix) : suffix_(suffix ? strdup(suffix) : nullptr) {}

pxlSuffixItem::~pxlSuffixItem() {
  unlink();
  std::free(suffix_);
}
