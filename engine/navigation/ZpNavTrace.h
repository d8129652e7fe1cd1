#pragma once

#include <atomic>
#include <cstdarg>

#ifndef NAV_DEBUG_LEVEL
#define NAV_DEBUG_LEVEL 0
#endif

// Diagnostic traces of the navigation layer: they reach the log only while the level is
// above 0 (NAV_DEBUG_LEVEL at build time; a test may raise it).
namespace ZpNavTrace {

std::atomic<int>& level();
void post(char const* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Raises the level while it lives.
class Scope {
public:
  explicit Scope(int wanted) : previous_(level().exchange(wanted)) {}
  ~Scope() { level().store(previous_); }
  Scope(Scope const&) = delete;
  Scope& operator=(Scope const&) = delete;

private:
  int previous_;
};

}  // namespace ZpNavTrace
