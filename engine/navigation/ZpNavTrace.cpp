/*
 * Formats trace messages for the log while a shared, adjustable level is positive.
 */
#include "ZpNavTrace.h"

#include <cstdio>

#include "ZpLog.h"

namespace ZpNavTrace {

std::atomic<int>& level() {
  static std::atomic<int> value{NAV_DEBUG_LEVEL};
  return value;
}

void post(char const* format, ...) {
  if (level().load(std::memory_order_relaxed) <= 0) return;
  char text[512];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 511 characters.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Passed as an argument, so percent signs in it stay literal.
  ZpLog::postTrace("%s", text);
}

}  // namespace ZpNavTrace
