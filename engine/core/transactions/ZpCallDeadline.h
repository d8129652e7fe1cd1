#pragma once

#include <chrono>

// A time by which the engine's work on this thread must end: a script's call holds its
// budget's end here for the length of the call, and the long walks the call may start
// (parsing text, building the nodes made of it, writing a node's text, gathering a new
// world) stop there instead of outliving the budget. An inner one keeps the earlier time.
class ZpCallDeadline {
public:
  using Clock = std::chrono::steady_clock;

  explicit ZpCallDeadline(Clock::time_point at);
  ~ZpCallDeadline();
  ZpCallDeadline(ZpCallDeadline const&) = delete;
  ZpCallDeadline& operator=(ZpCallDeadline const&) = delete;

  // True when a deadline is set on this thread and has passed.
  static bool passed();

private:
  Clock::time_point outer_;
  bool hadOuter_;
};
