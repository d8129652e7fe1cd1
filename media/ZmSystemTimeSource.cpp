/*
 * Adds a fixed offset to each monotonic reading, in seconds as a double.
 */
#include "ZmSystemTimeSource.h"

#include <time.h>

namespace {

double readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

ZmSystemTimeSource::ZmSystemTimeSource() {
    // Calendar 1000 and counter 40 give 960; now() at counter 45 answers 1005.
    offset_ = readClock(CLOCK_REALTIME) - readClock(CLOCK_MONOTONIC);
}

ZmSystemTimeSource::~ZmSystemTimeSource() = default;

double ZmSystemTimeSource::now() const {
    return readClock(CLOCK_MONOTONIC) + offset_;
}
