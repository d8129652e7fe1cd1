#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// The gate that is open exactly while a world is installed, together with the
// "world expected" flag that tells waiters whether waiting can ever succeed. Clearing
// the flag wakes the waiters at once, so a host that has nothing to load releases them
// without making them sit out a whole wait step.
class ZpWorldGate {
public:
  enum Wait : uint8_t { kPassed, kTimedOut, kNoWorldExpected };

  ZpWorldGate() = default;  // closed, no world expected
  ZpWorldGate(ZpWorldGate const&) = delete;
  ZpWorldGate& operator=(ZpWorldGate const&) = delete;

  void open();
  void close();
  bool isOpen() const;

  void setExpected(bool expected);
  bool isExpected() const;

  // Waits up to ms milliseconds (0xFFFFFFFF: no limit) for the gate to open. Returns
  // early with kNoWorldExpected when the world-expected flag is cleared meanwhile.
  Wait wait(uint32_t ms);

  // Called after open() and after setExpected(), on the thread that called them, once
  // waiters are woken: for a host that looks at the gate between its own messages rather
  // than blocking in wait. Empty: nobody is told.
  void setListener(std::function<void()> listener);

  // Threads blocked in wait right now (tests).
  uint32_t getWaiterCount() const;

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool expected_ = false;
  uint64_t openings_ = 0;
  uint64_t expectationChanges_ = 0;
  uint32_t waiters_ = 0;
  std::function<void()> listener_;
};
