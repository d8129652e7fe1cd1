#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "ZptThread.h"
#include "ZsWin32Types.h"

// The user-interface loop of the host: tasks posted from any thread run, in order, on the
// thread that made the loop, whenever that thread runs the loop. The loop sits on that
// thread's window-layer message queue, so while it runs it also dispatches the messages of
// the thread's windows: one loop serves windows, downloads and the scene.
class ZpHostLoop {
public:
  using Task = std::function<void()>;
  // Whether windows are painted while the loop runs; a paint put off stays due.
  enum class Paint { Now, Later };

  // Binds the loop to the calling thread.
  ZpHostLoop();
  ZpHostLoop(ZpHostLoop const&) = delete;
  ZpHostLoop& operator=(ZpHostLoop const&) = delete;

  // Any thread. Empty tasks are ignored.
  void post(Task task);
  // Any thread: a loop waiting in runUntil looks at its condition again now, as after a post.
  void wake();
  // Runs queued tasks and window messages, including those they bring, until none is left;
  // gives how many tasks ran. Only on the loop's thread (elsewhere: reported, nothing runs).
  int32_t runUntilIdle(Paint paint = Paint::Now);
  // Runs tasks and messages until done() holds, waiting for new ones at most timeoutMs in
  // all (a safety bound, not a clock). Gives done()'s last answer. Only on the loop's thread.
  bool runUntil(std::function<bool()> const& done, uint32_t timeoutMs, Paint paint = Paint::Now);

  // Whether a task or a window message (but paints, with Paint::Later) waits to run. Only on
  // the loop's thread.
  bool hasWork(Paint paint = Paint::Now) const;

  bool isLoopThread() const { return ZptThread::currentId() == owner_; }
  int32_t getPendingCount() const;

private:
  bool runOne();
  // Dispatches one window message of the thread; false when there was none.
  bool dispatchOne(Paint paint = Paint::Now);
  bool checkThread(char const* what) const;

  ZptThreadId owner_;
  DWORD queueThread_;
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
};
