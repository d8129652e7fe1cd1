#pragma once

#include <cstdint>

// Base of the incremental parsers: text arrives in chunks of any size and each call
// continues where the previous one stopped.
class ZpParser {
public:
  ZpParser() = default;
  ZpParser(ZpParser const&) = delete;
  ZpParser& operator=(ZpParser const&) = delete;
  virtual ~ZpParser();

  // Consumes length bytes of data; a length of -1 ends the input. 0: the text was
  // accepted at its end; -1: more input is needed; other negative values: errors.
  virtual int32_t parse(char const* data, long length, long flags);
  // Traces the grammar stack, for diagnosis.
  virtual void dumpStateStack() = 0;
  // Logs the error of a negative parse result and counts it.
  virtual void reportError(long code) = 0;
};
