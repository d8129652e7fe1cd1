#include "ZpFrameRate.h"

void ZpFrameRate::frameEnded(uint64_t nowMs)
{
  const uint64_t oldest = mTimes[(mIndex - mCount + kFrames) % kFrames];
  // Frame ends within one millisecond keep the last rate.
  if (mCount > 0 && nowMs > oldest)
    mRate.store(static_cast<float>(mCount * 1000.0 / static_cast<double>(nowMs - oldest)));
  mTimes[mIndex] = nowMs;
  mIndex = (mIndex + 1) % kFrames;
  if (mCount < kFrames) ++mCount;
}

void ZpFrameRate::clear()
{
  mIndex = 0;
  mCount = 0;
}
