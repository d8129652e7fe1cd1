#pragma once

#include <cstdint>

// Counts the entries that loading looks at while it searches lists (holder lists, node
// lists, route chains), per thread: checks that a load's cost grows with its size only
// read it before and after a load.
class ZpSearchSteps {
public:
  static void count(uint64_t steps) { steps_ += steps; }
  static uint64_t total() { return steps_; }

private:
  static thread_local uint64_t steps_;
};
