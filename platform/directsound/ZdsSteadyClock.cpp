/*
 * Reads monotonic seconds; only differences between readings are meaningful.
 */
#include "ZdsSteadyClock.h"

#include <chrono>

double ZdsSteadyClock::seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ZdsSteadyClock::followsRealTime() { return true; }
