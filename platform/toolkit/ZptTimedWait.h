#pragma once
// Internal: a condition wait with the toolkit's millisecond limit (ZPT_WAIT_FOREVER = none).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ZptResult.h"

template <class Pred>
bool ZptTimedWait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms, Pred pred) {
    if (ms == ZPT_WAIT_FOREVER) {
        cv.wait(lock, pred);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
}
