/*
 * Blocks threads until a world is installed or none is expected any longer. One mutex guards the
 * flags, counters and listener; open and setExpected change them, wake the waiters, then call the
 * listener. close wakes nobody, since no waiter waits for it.
 */
#include "ZpWorldGate.h"

#include <chrono>
#include <utility>

void ZpWorldGate::open() {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = true;
    ++openings_;
    listener = listener_;
  }
  changed_.notify_all();
  // Runs a copy with the mutex released, so the listener may call back into the gate without
  // deadlock.
  if (listener) listener();
}

void ZpWorldGate::close() {
  std::lock_guard<std::mutex> guard(mutex_);
  open_ = false;
}

bool ZpWorldGate::isOpen() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return open_;
}

void ZpWorldGate::setExpected(bool expected) {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    expected_ = expected;
    ++expectationChanges_;
    listener = listener_;
  }
  changed_.notify_all();
  if (listener) listener();
}

void ZpWorldGate::setListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> guard(mutex_);
  listener_ = std::move(listener);
}

bool ZpWorldGate::isExpected() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return expected_;
}

ZpWorldGate::Wait ZpWorldGate::wait(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (open_) return kPassed;
  uint64_t const openings = openings_;
  uint64_t const changes = expectationChanges_;
  // An opening counts even when the gate closed again before this thread woke.
  auto passed = [&] { return open_ || openings_ != openings; };
  // Needs a setExpected call made during this wait: a flag already false on entry does not end it.
  auto cleared = [&] { return !expected_ && expectationChanges_ != changes; };
  auto done = [&] { return passed() || cleared(); };
  ++waiters_;
  if (ms == 0xFFFFFFFFu) changed_.wait(lock, done);
  else changed_.wait_for(lock, std::chrono::milliseconds(ms), done);
  --waiters_;
  // Tested first, so an opening wins over a flag cleared in the same wait.
  if (passed()) return kPassed;
  return cleared() ? kNoWorldExpected : kTimedOut;
}

uint32_t ZpWorldGate::getWaiterCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return waiters_;
}
