#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "VbString.h"
#include "ZpLog.h"

// The parser's messages, in one form: what was read, the line, and the file or URL
// being read when one is known (a world and the EXTERNPROTO files it needs are
// parsed alike, so the line alone does not say where).
class ZpVrmlMessages {
public:
  // The file or URL being read; "" when there is none (a string of VRML text).
  void setSource(VbString const& source);
  VbString const& getSource() const { return source_; }
  // The source's index for the nodes read from it (ZpNodeOrigin); 0 without a source.
  uint8_t getSourceIndex() const { return sourceIndex_; }

  // "at line N", or "at line N of 'source'".
  std::string at(int32_t line) const;
  // "'source'" (a long one cut short), or "" when there is none.
  std::string quotedSource() const;
  // "Error parsing 'token' at line N of 'source': message" as an error, or, without
  // a token, "Error at line N of 'source': message".
  void error(uint32_t code, char const* token, int32_t line, char const* format, ...) const ZP_LOG_PRINTF(5, 6);
  // The same form beginning "Warning", as a warning.
  void warning(uint32_t code, char const* token, int32_t line, char const* format, ...) const ZP_LOG_PRINTF(5, 6);

private:
  void post(ZpLevel level, uint32_t code, char const* token, int32_t line, char const* format, va_list args) const;

  VbString source_;
  uint8_t sourceIndex_ = 0;
};
