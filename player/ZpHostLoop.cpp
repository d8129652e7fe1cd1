#include "ZpHostLoop.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "ZpLog.h"
#include "ZsWin32.h"

namespace {

// Look again now and then for conditions other threads change without posting.
constexpr std::chrono::milliseconds kRecheck{5};
// Posted to the loop's thread when a task arrives, to wake a waiting loop; carries nothing.
constexpr UINT kTaskPosted = WM_USER + 0x7ff0;
// A window that keeps asking to be painted would hold runUntilIdle for ever.
constexpr int32_t kMaxMessagesPerIdle = 100000;

// The kinds of message a look at the queue takes: all, or all but paints. Asked by kind,
// not by a range of message numbers around WM_PAINT: a range passes over every posted
// message outside it, so a flood of them would cost its square.
UINT kinds(ZpHostLoop::Paint paint) {
  return paint == ZpHostLoop::Paint::Now ? 0u : PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_INPUT;
}

}  // namespace

ZpHostLoop::ZpHostLoop() : owner_(ZptThread::currentId()), queueThread_(GetCurrentThreadId()) {
  // The thread's queue exists from here on, so posts from other threads reach it.
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

void ZpHostLoop::post(Task task) {
  if (!task) return;
  bool wasEmpty = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    wasEmpty = tasks_.empty();
    tasks_.push_back(std::move(task));
  }
  // One wake-up per batch: the loop runs every queued task before it waits again.
  if (wasEmpty) PostThreadMessageA(queueThread_, kTaskPosted, 0, 0);
}

void ZpHostLoop::wake() { PostThreadMessageA(queueThread_, kTaskPosted, 0, 0); }

int32_t ZpHostLoop::getPendingCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int32_t>(tasks_.size());
}

bool ZpHostLoop::hasWork(Paint paint) const {
  if (getPendingCount() > 0) return true;
  MSG msg;
  return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | kinds(paint)) != FALSE;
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

bool ZpHostLoop::dispatchOne(Paint paint) {
  MSG msg;
  bool const found = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | kinds(paint)) != FALSE;
  if (!found) return false;
  // The wake-up and a quit request carry nothing to dispatch; the run decides when to end.
  if (msg.hwnd == nullptr && (msg.message == kTaskPosted || msg.message == WM_QUIT)) return true;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

int32_t ZpHostLoop::runUntilIdle(Paint paint) {
  if (!checkThread("runUntilIdle")) return 0;
  int32_t ran = 0;
  int32_t messages = 0;
  for (;;) {
    if (runOne()) {
      ++ran;
      messages = 0;
    } else if (messages < kMaxMessagesPerIdle && dispatchOne(paint)) {
      ++messages;
    } else {
      break;
    }
  }
  if (messages >= kMaxMessagesPerIdle)
    ZpLog::postTrace("Host loop: stopped after %d window messages in a row", static_cast<int>(messages));
  return ran;
}

bool ZpHostLoop::runUntil(std::function<bool()> const& done, uint32_t timeoutMs, Paint paint) {
  if (!checkThread("runUntil")) return done && done();
  if (!done) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (!done() && (runOne() || dispatchOne(paint))) {
    }
    if (done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    auto const wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::min<std::chrono::steady_clock::duration>(deadline - now, kRecheck));
    if (paint == Paint::Now)
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait.count()), QS_ALLINPUT);
    else
      std::this_thread::sleep_for(wait);  // a paint put off would end every wait at once
  }
}
