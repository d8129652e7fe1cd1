#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "ZptThread.h"

// The user-interface loop of the headless host: tasks posted from any thread run, in
// order, on the thread that made the loop, whenever that thread runs the loop.
class ZpHostLoop {
public:
  using Task = std::function<void()>;

  // Binds the loop to the calling thread.
  ZpHostLoop();
  ZpHostLoop(ZpHostLoop const&) = delete;
  ZpHostLoop& operator=(ZpHostLoop const&) = delete;

  // Any thread. Empty tasks are ignored.
  void post(Task task);
  // Runs queued tasks, including those they post, until none is left; gives how many ran.
  // Only on the loop's thread (elsewhere: reported, nothing runs).
  int32_t runUntilIdle();
  // Runs tasks until done() holds, waiting for new tasks at most timeoutMs in all (a safety
  // bound, not a clock). Gives done()'s last answer. Only on the loop's thread.
  bool runUntil(std::function<bool()> const& done, uint32_t timeoutMs);

  bool isLoopThread() const { return ZptThread::currentId() == owner_; }
  int32_t getPendingCount() const;

private:
  bool runOne();
  bool checkThread(char const* what) const;

  ZptThreadId owner_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
};
