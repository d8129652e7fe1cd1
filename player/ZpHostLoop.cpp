#include "ZpHostLoop.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "ZpLog.h"

namespace {

constexpr std::chrono::milliseconds kRecheck{5};

}  // namespace

ZpHostLoop::ZpHostLoop() : owner_(ZptThread::currentId()) {}

void ZpHostLoop::post(Task task) {
  if (!task) return;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
}

int32_t ZpHostLoop::getPendingCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int32_t>(tasks_.size());
}

bool ZpHostLoop::checkThread(char const* what) const {
  if (isLoopThread()) return true;
  ZpLog::postError(0xc0000000u, "Host loop: %s called off the loop's thread; nothing run", what);
  return false;
}

bool ZpHostLoop::runOne() {
  Task task;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  // Run unlocked: a task may post more work or run the loop again (a nested modal loop).
  task();
  return true;
}

int32_t ZpHostLoop::runUntilIdle() {
  if (!checkThread("runUntilIdle")) return 0;
  int32_t ran = 0;
  while (runOne()) ++ran;
  return ran;
}

bool ZpHostLoop::runUntil(std::function<bool()> const& done, uint32_t timeoutMs) {
  if (!checkThread("runUntil")) return done && done();
  if (!done) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (!done() && runOne()) {
    }
    if (done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // Wake on a post, and look again now and then for conditions other threads change
    // without posting.
    auto until = std::min(deadline, now + kRecheck);
    std::unique_lock<std::mutex> lock(mutex_);
    posted_.wait_until(lock, until, [this] { return !tasks_.empty(); });
  }
}
