#include "ZpLoadWait.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "ZpFetchVrml.h"

namespace {

// One lock for every link: a wait and its load may be let go on different threads (the
// world's load after the transaction thread has ended). The load is told under it, so it
// cannot be deleted meanwhile; telling it only schedules work and never comes back here.
std::mutex& linkMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void ZpLoadWait::attach(ZpFetchVrml* load) {
  release();
  if (load == nullptr) return;
  std::lock_guard<std::mutex> guard(linkMutex());
  load_ = load;
  load->waits_.push_back(this);
  load->addPendingNode();
}

void ZpLoadWait::release() {
  std::lock_guard<std::mutex> guard(linkMutex());
  ZpFetchVrml* const load = std::exchange(load_, nullptr);
  if (load == nullptr) return;
  std::vector<ZpLoadWait*>& waits = load->waits_;
  waits.erase(std::remove(waits.begin(), waits.end(), this), waits.end());
  load->pendingLoadDone();
}

bool ZpLoadWait::isWaiting() const {
  std::lock_guard<std::mutex> guard(linkMutex());
  return load_ != nullptr;
}

void ZpLoadWait::cutAll(std::vector<ZpLoadWait*>& waits) {
  std::lock_guard<std::mutex> guard(linkMutex());
  for (ZpLoadWait* wait : waits) wait->load_ = nullptr;
  waits.clear();
}
