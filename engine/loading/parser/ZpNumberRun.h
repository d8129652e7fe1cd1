#pragma once

#include <cstdint>

#include "ZpField.h"

struct ZpParserNodeEntry;

// A list value of numbers (MFColor, MFFloat, MFInt32, MFRotation, MFTime, MFVec2f,
// MFVec3f) being read, whose elements are taken whole straight from the text instead of
// one token at a time through the grammar. What it stores, and the lines it counts, are
// what the tokens would give.
class ZpNumberRun {
public:
  // Aims at the list field entry has selected; false, aimed at nothing, when there is
  // no such field or it is no list of numbers.
  bool aim(ZpParserNodeEntry* entry);
  // Reads the elements from p on that come whole before end: plain decimal numbers
  // between blanks, commas and line breaks. Stops at anything else, or at an element
  // that is not complete, and answers where: the rest is for the token machine. Line
  // breaks read count into line; previous is the character last read, for the CR LF
  // pairs.
  unsigned char const* read(unsigned char const* p, unsigned char const* end, int32_t& line,
                            unsigned char& previous);

private:
  ZpParserNodeEntry* entry_ = nullptr;
  ZpField::Type type_ = ZpField::MFFloat;
};
