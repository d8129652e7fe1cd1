#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ZpNode;

// A list of (node, child index) pairs from the root down: the grouping nodes a walk has
// entered, or those of a hit plus the hit node. Each entry holds a reference to its node;
// nodes may be null.
class ZpPath {
public:
  struct Entry {
    ZpNode* node;
    int32_t childIndex;
  };

  ZpPath() = default;
  ZpPath(ZpPath const& other);
  ZpPath& operator=(ZpPath const& other);
  ~ZpPath();

  void append(ZpNode* node, int32_t childIndex);
  // Nothing happens on an empty path.
  void removeLast();
  void clear();

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Entry const& operator[](size_t i) const { return entries_[i]; }
  Entry const& back() const { return entries_.back(); }

private:
  std::vector<Entry> entries_;
};
