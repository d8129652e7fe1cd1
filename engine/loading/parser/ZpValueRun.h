#pragma once

#include <cstdint>

#include "ZpVrmlLexer.h"

// The elements of a list value taken whole straight from the text instead of one token at
// a time through the grammar. What a run stores, and the lines it counts, are what the
// tokens would give; whatever it does not take is left to the token machine.
class ZpValueRun {
public:
  virtual ~ZpValueRun() = default;
  // Reads the elements from p on that come whole before end and answers where it
  // stopped. Line breaks read count into line; previous is the character last read, for
  // the CR LF pairs.
  virtual unsigned char const* read(unsigned char const* p, unsigned char const* end, int32_t& line,
                                    unsigned char& previous) = 0;

  // Blanks, commas and line breaks between elements. Any other character (a comment,
  // another control character) is left to the token machine.
  [[gnu::always_inline]] static unsigned char const* skipSeparators(unsigned char const* p, unsigned char const* end,
                                                                    int32_t& line, unsigned char& previous) {
    for (; p != end; ++p) {
      unsigned char const c = *p;
      if (c == ' ' || c == ',' || c == '\t') previous = c;
      else if (c == '\n' || c == '\r') ZpVrmlLexer::countLine(c, line, previous);
      else break;
    }
    return p;
  }
};
