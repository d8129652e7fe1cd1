/*
 * Records a decoder's failure as an outcome and a message cut to fit its buffer.
 */
#include "pxlDecodeError.h"

#include <cstdarg>
#include <cstdio>

void pxlDecodeError::set(pxlDecodeOutcome what, const char* format, ...) {
  if (failed()) return;
  // Storing pxlDecodeOk would leave failed() false.
  outcome = what == pxlDecodeOk ? pxlDecodeCorrupt : what;
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
}
