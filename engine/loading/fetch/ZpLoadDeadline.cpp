#include "ZpLoadDeadline.h"

#include <algorithm>

namespace {
// Defined in the engine's library only, so that modules loaded later share it.
thread_local bool isSet = false;
thread_local ZpLoadDeadline::Clock::time_point current{};
}  // namespace

ZpLoadDeadline::ZpLoadDeadline(Clock::time_point at) : outer_(current), hadOuter_(isSet) {
  current = isSet ? std::min(current, at) : at;
  isSet = true;
}

ZpLoadDeadline::~ZpLoadDeadline() {
  current = outer_;
  isSet = hadOuter_;
}

bool ZpLoadDeadline::passed() { return isSet && Clock::now() > current; }
