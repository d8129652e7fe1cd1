#pragma once

#include <cstddef>
#include <vector>

// The fields of one node a warning about a bad value was given for: each is said once per
// node and field, however often events bring the value back.
class ZpFieldWarnings {
public:
  // True the first time it is asked for index.
  bool first(int index) {
    if (index < 0) return false;
    auto const at = static_cast<size_t>(index);
    if (told_.size() <= at) told_.resize(at + 1, false);
    if (told_[at]) return false;
    told_[at] = true;
    return true;
  }

private:
  std::vector<bool> told_;
};
