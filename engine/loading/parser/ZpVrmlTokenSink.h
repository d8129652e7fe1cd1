#pragma once

#include <cstdint>

// Receives the lexer's tokens one at a time: the grammar engine of the parser, or a
// recorder in tests.
class ZpVrmlTokenSink {
public:
  // Answers -1 to ask for the next token, 0 when the end of file was accepted, or a
  // negative error code. Setting skipLine makes the lexer skip the rest of the line.
  virtual int32_t step(int32_t token, bool& skipLine) = 0;

protected:
  ~ZpVrmlTokenSink() = default;
};
