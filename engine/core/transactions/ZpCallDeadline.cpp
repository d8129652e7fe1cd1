#include "ZpCallDeadline.h"

#include <algorithm>

namespace {
// Defined in the engine's library only, so that modules loaded later share it.
thread_local bool isSet = false;
thread_local ZpCallDeadline::Clock::time_point current{};
}  // namespace

ZpCallDeadline::ZpCallDeadline(Clock::time_point at) : outer_(current), hadOuter_(isSet) {
  current = isSet ? std::min(current, at) : at;
  isSet = true;
}

ZpCallDeadline::~ZpCallDeadline() {
  current = outer_;
  isSet = hadOuter_;
}

bool ZpCallDeadline::passed() { return isSet && Clock::now() > current; }
