#include "ZpInstancingBudget.h"

#include "ZpCountSetting.h"

namespace {
thread_local ZpInstancingBudget* t_budget = nullptr;
}  // namespace

ZpInstancingBudget::ZpInstancingBudget()
    : outer_(t_budget), limit_(ZpCountSetting("HALVORN_NODE_LIMIT", kDefaultLimit).get()) {
  t_budget = this;
}

ZpInstancingBudget::~ZpInstancingBudget() { t_budget = outer_; }

bool ZpInstancingBudget::open() { return t_budget == nullptr || !t_budget->exceeded_; }

bool ZpInstancingBudget::admit(int64_t nodes) {
  ZpInstancingBudget* const budget = t_budget;
  if (budget == nullptr) return true;
  if (budget->exceeded_ || nodes > budget->limit_ - budget->spent_) budget->exceeded_ = true;
  return !budget->exceeded_;
}

void ZpInstancingBudget::spend(int64_t nodes) {
  ZpInstancingBudget* const budget = t_budget;
  if (budget == nullptr) return;
  budget->spent_ += nodes;
  if (budget->spent_ > budget->limit_) budget->exceeded_ = true;
}

bool ZpInstancingBudget::takeReport(int64_t& limit) {
  ZpInstancingBudget* const budget = t_budget;
  if (budget == nullptr || !budget->exceeded_ || budget->reported_) return false;
  budget->reported_ = true;
  limit = budget->limit_;
  return true;
}
