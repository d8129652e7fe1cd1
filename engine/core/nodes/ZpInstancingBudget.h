#pragma once

#include <cstdint>

// The nodes the PROTO instances of one build may make (HALVORN_NODE_LIMIT, default 5
// million): a few lines of prototypes, each instancing the one before twice, ask for more
// nodes than memory holds. Made for the length of a build on its thread. Each instance
// asks first for all the nodes it will make, those of the instances inside it included
// (ZpInstanceSize), and then counts the nodes it copies from its prototype. An instance
// that would cross the bound copies nothing, nor does any after it, and the build is to
// be refused.
class ZpInstancingBudget {
public:
  static constexpr int64_t kDefaultLimit = 5000000;

  ZpInstancingBudget();
  ~ZpInstancingBudget();
  ZpInstancingBudget(ZpInstancingBudget const&) = delete;
  ZpInstancingBudget& operator=(ZpInstancingBudget const&) = delete;

  bool exceeded() const { return exceeded_; }

  // For instancing on this thread: whether copies may still be made (always outside a
  // build); whether an instance of `nodes` nodes may be made, which closes the budget
  // when it may not; and the count of nodes one instance copied.
  static bool open();
  static bool admit(int64_t nodes);
  static void spend(int64_t nodes);
  // The first call after the bound was crossed answers true and the bound, once.
  static bool takeReport(int64_t& limit);

private:
  ZpInstancingBudget* outer_;
  int64_t limit_;
  int64_t spent_ = 0;
  bool exceeded_ = false;
  bool reported_ = false;
};
