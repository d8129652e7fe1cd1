/*
 * Writes the text unchanged to standard error and flushes it at once.
 */
#include "detail/pxlDebugOutput.h"

#include <cstdio>

void pxlDebugOutput(const char* text) {
  if (!text) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}
