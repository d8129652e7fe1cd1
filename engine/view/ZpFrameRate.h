#pragma once

#include <atomic>
#include <cstdint>

// The frame rate averaged over the last ten frame ends (fewer at the start), measured in
// milliseconds of the system layer's monotonic clock. Frame ends come from the transaction
// thread; the rate is read from any thread.
class ZpFrameRate {
public:
  static constexpr int32_t kFrames = 10;

  void frameEnded(uint64_t nowMs);
  float rate() const { return mRate.load(); }
  // Forgets the stored frame ends; the rate stays until the next two frames.
  void clear();

private:
  uint64_t mTimes[kFrames] = {};
  int32_t mIndex = 0;
  int32_t mCount = 0;
  std::atomic<float> mRate{0.0f};
};
