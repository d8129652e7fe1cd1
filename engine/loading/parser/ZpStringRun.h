#pragma once

#include <cstdint>

#include "ZpValueRun.h"

class ZpPendingStrings;
struct ZpParserNodeEntry;

// A list of strings being read (MFString), whose plain strings go straight to the strings
// gathered for it: a string with a backslash or a line break in it, or one not complete in
// the chunk, is read as a token.
class ZpStringRun final : public ZpValueRun {
public:
  // Aims at the list field entry has selected, whose strings strings gathers; false, aimed
  // at nothing, when there is no such field or strings gathers for another.
  bool aim(ZpParserNodeEntry* entry, ZpPendingStrings& strings);
  unsigned char const* read(unsigned char const* p, unsigned char const* end, int32_t& line,
                            unsigned char& previous) override;

private:
  ZpParserNodeEntry* entry_ = nullptr;
  ZpPendingStrings* strings_ = nullptr;
};
