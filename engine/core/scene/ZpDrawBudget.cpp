/*
 * Counts what is held in one atomic total a kind and keeps the refusals under a mutex. claim
 * reserves an amount without taking that mutex, and the Claim returns it through the shared
 * pointer it keeps, so the budget outlives its claims. refuse and refuseOneNode record what did
 * not fit, and tell turns the records into warnings. newWorld clears the records but leaves the
 * held totals, since claims still alive must go on counting.
 */
#include "ZpDrawBudget.h"

#include "ZpCountSetting.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeOrigin.h"
#include "ZpSizeSetting.h"

char const* const ZpDrawBudget::kVerticesSetting = "HALVORN_GEOMETRIES_LIMIT";
char const* const ZpDrawBudget::kTexturesSetting = "HALVORN_TEXTURES_SIZE";

void ZpDrawBudget::Claim::giveBack() {
  // Subtracts before the reset below, which may drop the last reference to the budget. An emptied
  // claim has no budget, so a second call changes nothing.
  if (budget_ != nullptr && amount_ != 0) budget_->ledger(kind_).held.fetch_sub(amount_, std::memory_order_acq_rel);
  amount_ = 0;
  budget_.reset();
}

int64_t ZpDrawBudget::limit(Kind kind) {
  if (kind == Kind::Geometry) return ZpCountSetting(kVerticesSetting, kDefaultVertices).get();
  uint64_t const bytes = ZpSizeSetting(kTexturesSetting, kDefaultTextureBytes).get();
  // A setting above INT64_MAX is capped, as a plain cast could make the bound negative and refuse
  // everything.
  return bytes > uint64_t{INT64_MAX} ? INT64_MAX : static_cast<int64_t>(bytes);
}

bool ZpDrawBudget::claim(Kind kind, int64_t amount, Claim& claim) {
  // A rebuild is not measured against its own old amount; even when the new amount is refused, the
  // old one is gone.
  claim.giveBack();
  if (amount <= 0) return true;
  Ledger& book = ledger(kind);
  int64_t const bound = limit(kind);
  int64_t held = book.held.load(std::memory_order_acquire);
  // Subtracting from bound avoids an overflow in held + amount. With a bound of 4000000 and
  // 3999000 held, 1000 still fits and 1001 does not. A failed exchange reloads held, so the test
  // runs again on the newest total.
  while (amount <= bound && held <= bound - amount) {
    if (book.held.compare_exchange_weak(held, held + amount, std::memory_order_acq_rel)) {
      claim.budget_ = shared_from_this();
      claim.kind_ = kind;
      claim.amount_ = amount;
      return true;
    }
  }
  return false;
}

void ZpDrawBudget::refuse(Kind kind, std::string const& what) {
  Ledger& book = ledger(kind);
  ZpNode const* const node = ZpNodeAtWork::current();
  std::lock_guard<std::mutex> lock(mutex_);
  // Once told, the world's later refusals of the kind pass silently.
  if (book.told) return;
  // Must be read before the insert or increment below, which ends the empty state.
  bool const first = book.refused.empty() && book.unnamed == 0;
  // A node refused again (each build the frame asks of it) counts once.
  if (node != nullptr)
    book.refused.insert(node);
  else
    ++book.unnamed;
  if (first) {
    book.first = what;
    if (node != nullptr && node->getOriginLine() != 0) book.first += ", in " + ZpNodeOrigin::describe(node);
  }
}

bool ZpDrawBudget::refuseOneNode() {
  ZpNode const* const node = ZpNodeAtWork::current();
  std::lock_guard<std::mutex> lock(mutex_);
  // A non-empty first marks that the world's first such node was met; its text is not printed.
  bool const first = oneNode_.first.empty();
  if (first) {
    oneNode_.first = "told";
    if (node != nullptr)
      oneNode_.refused.insert(node);
    else
      ++oneNode_.unnamed;
    return true;
  }
  // The first node asked again is not one more; others count once each until told.
  if (node == nullptr)
    ++oneNode_.unnamed;
  else if (!oneNode_.refused.contains(node))
    oneNode_.refused.insert(node);
  return false;
}

bool ZpDrawBudget::fits(Kind kind, int64_t amount) const {
  int64_t const bound = limit(kind);
  // Reserves nothing: another thread may take the room before the caller does, so only claim
  // decides.
  return amount <= bound && held(kind) <= bound - amount;
}

int64_t ZpDrawBudget::held(Kind kind) const { return ledger(kind).held.load(std::memory_order_acquire); }

void ZpDrawBudget::tell() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!geometry_.told && count(geometry_) != 0) {
    geometry_.told = true;
    ZpLog::postWarn(0x8000077au,
                    "The world's geometry comes to more than %lld vertices (%s), the most all its geometry nodes may "
                    "make together: %lld geometry nodes are not drawn; the first: %s",
                    static_cast<long long>(limit(Kind::Geometry)), kVerticesSetting,
                    static_cast<long long>(count(geometry_)), geometry_.first.c_str());
    geometry_.refused.clear();
  }
  if (!textures_.told && count(textures_) != 0) {
    textures_.told = true;
    char size[32];
    ZpLog::postWarn(0x8000077bu,
                    "The world's textures come to more than %s bytes (%s), the most all its textures may hold "
                    "together at four bytes a texel: %lld textures are not made; the first: %s",
                    ZpSizeSetting::text(static_cast<uint64_t>(limit(Kind::Textures)), size), kTexturesSetting,
                    static_cast<long long>(count(textures_)), textures_.first.c_str());
    textures_.refused.clear();
  }
  // Besides the first, told by its node, those met since the last line.
  int64_t const more = count(oneNode_) - 1 - oneNodeTold_;
  // The first node is left out by the minus one. Four nodes met with none told give 4 - 1 - 0 = 3;
  // a fifth later gives 5 - 1 - 3 = 1. With none met the result is -1 and no line is written.
  if (more > 0) {
    oneNodeTold_ += more;
    ZpCountSetting const setting("HALVORN_GEOMETRY_LIMIT", kDefaultVertices);
    ZpLog::postWarn(0x8000077cu,
                    "%lld more geometry nodes would each make more vertices than the %lld one geometry may make (%s); "
                    "they are not drawn",
                    static_cast<long long>(more), static_cast<long long>(setting.get()), setting.name());
  }
}

void ZpDrawBudget::newWorld() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Ledger* book : {&geometry_, &textures_, &oneNode_}) {
    book->refused.clear();
    book->unnamed = 0;
    book->first.clear();
    book->told = false;
  }
  // A count left from the old world would hide that many nodes of the new one.
  oneNodeTold_ = 0;
}
