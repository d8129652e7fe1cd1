#pragma once

#include <cstdint>

#include "VbDict.h"
#include "ZpParserDictionaries.h"

// Dictionaries of its own for parsing without an application: tests, tools, the
// fuzzer and the benchmarks read worlds through it with no scene at all.
class ZpParseOnlyContext {
public:
  // Fills the keyword and punctuation dictionaries and, with builtins, reads the
  // engine's built-in prototypes (then "Script" is a keyword too).
  explicit ZpParseOnlyContext(bool builtins = true);
  ~ZpParseOnlyContext();
  ZpParseOnlyContext(ZpParseOnlyContext const&) = delete;
  ZpParseOnlyContext& operator=(ZpParseOnlyContext const&) = delete;

  ZpParserDictionaries dictionaries() { return {&protos_, &keywords_, &punctuation_}; }
  // 0x20000000 when everything asked for was read.
  uint32_t getStatus() const { return status_; }

private:
  VbDict protos_{251};
  VbDict keywords_{251};
  VbDict punctuation_{251};
  uint32_t status_;
};
