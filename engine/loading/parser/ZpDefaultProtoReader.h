#pragma once

#include <cstdint>
#include <string_view>

#include "ZpParserDictionaries.h"

// Reads the built-in prototypes text into the built-in prototype dictionary: every
// EXTERNPROTO of the text is entered under its name (one reference each) and, from
// then on, "Script" is a keyword. Failures are fatal reports, as at start-up.
class ZpDefaultProtoReader {
public:
  // 0x20000000, or 0xe0000000 after a fatal report.
  static uint32_t read(std::string_view text, ZpParserDictionaries const& dictionaries);
};
