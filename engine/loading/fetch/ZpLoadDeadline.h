#pragma once

#include <chrono>

// A time by which text handed to the parser on this thread must be read: a script's call
// that builds nodes from text stops there instead of outliving the script's budget.
// Made for the length of the call; an inner one keeps the earlier time.
class ZpLoadDeadline {
public:
  using Clock = std::chrono::steady_clock;

  explicit ZpLoadDeadline(Clock::time_point at);
  ~ZpLoadDeadline();
  ZpLoadDeadline(ZpLoadDeadline const&) = delete;
  ZpLoadDeadline& operator=(ZpLoadDeadline const&) = delete;

  // True when a deadline is set on this thread and has passed.
  static bool passed();

private:
  Clock::time_point outer_;
  bool hadOuter_;
};
