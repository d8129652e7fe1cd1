/*
 * Budgets on one thread form a stack linked through outer_: construction pushes, destruction pops,
 * so they must end in reverse order on the thread that made them.
 */
#include "ZpInstancingBudget.h"

#include "ZpNodeCensus.h"

namespace {
thread_local ZpInstancingBudget* t_budget = nullptr;
}  // namespace

ZpInstancingBudget::ZpInstancingBudget() : outer_(t_budget), limit_(ZpNodeCensus::limit()) { t_budget = this; }

ZpInstancingBudget::~ZpInstancingBudget() { t_budget = outer_; }

bool ZpInstancingBudget::insideBuild() { return t_budget != nullptr; }

bool ZpInstancingBudget::open() { return t_budget == nullptr || !t_budget->exceeded_; }

bool ZpInstancingBudget::admit(ZpSceneManager const* scene, int64_t nodes) {
  ZpInstancingBudget* const budget = t_budget;
  if (budget != nullptr && budget->exceeded_) return false;
  if (ZpNodeCensus::admits(scene, nodes, budget != nullptr ? budget->limit_ : ZpNodeCensus::limit())) return true;
  // Only the innermost build is closed; the one in outer_ keeps its own flag.
  if (budget != nullptr) budget->exceeded_ = true;
  return false;
}
