/*
 * Takes the quoted strings of a chunk straight to the list's gatherer, one after another, and
 * keeps the entry's count, its mark and the line number in step with what the token path would
 * give.
 */
#include "ZpStringRun.h"

#include <string_view>

#include "ZpParserNodeEntry.h"
#include "ZpPendingStrings.h"

bool ZpStringRun::aim(ZpParserNodeEntry* entry, ZpPendingStrings& strings) {
  entry_ = nullptr;
  if (entry == nullptr || entry->field == nullptr || entry->field->getType() != ZpField::MFString ||
      !strings.isFor(entry->field))
    return false;
  entry_ = entry;
  strings_ = &strings;
  return true;
}

unsigned char const* ZpStringRun::read(unsigned char const* p, unsigned char const* end, int32_t& line,
                                       unsigned char& previous) {
  if (entry_ == nullptr) return p;
  ZpParserNodeEntry& entry = *entry_;
  while (p != end && *p == '"') {
    // A string is taken whole or not at all, so that the grammar stays between elements.
    unsigned char const* const text = p + 1;
    unsigned char const* close = text;
    while (close != end && *close != '"' && *close != '\\' && *close != '\n' && *close != '\r') ++close;
    // p still stands on the opening quote here, so the token machine reads this string from its
    // start.
    if (close == end || *close != '"') return p;
    strings_->add(std::string_view(reinterpret_cast<char const*>(text), static_cast<size_t>(close - text)));
    if (entry.valueCount == 0) entry.markSpecified();
    ++entry.valueCount;
    previous = '"';
    p = skipSeparators(close + 1, end, line, previous);
  }
  return p;
}
