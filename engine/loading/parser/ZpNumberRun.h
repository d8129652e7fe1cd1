#pragma once

#include <cstdint>

#include "ZpField.h"
#include "ZpValueRun.h"

struct ZpParserNodeEntry;

// A list value of numbers (MFColor, MFFloat, MFInt32, MFRotation, MFTime, MFVec2f,
// MFVec3f) being read, whose elements are taken whole straight from the text.
class ZpNumberRun final : public ZpValueRun {
public:
  // Aims at the list field entry has selected; false, aimed at nothing, when there is
  // no such field or it is no list of numbers.
  bool aim(ZpParserNodeEntry* entry);
  // Plain decimal numbers between blanks, commas and line breaks; an element not complete
  // in the chunk is left to the token machine.
  unsigned char const* read(unsigned char const* p, unsigned char const* end, int32_t& line,
                            unsigned char& previous) override;

private:
  ZpParserNodeEntry* entry_ = nullptr;
  ZpField::Type type_ = ZpField::MFFloat;
};
