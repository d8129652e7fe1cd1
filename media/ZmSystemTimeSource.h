#pragma once
// The machine's time of day with sub-microsecond resolution: a monotonic counter anchored
// once to the calendar clock, so later adjustments of the system clock do not make media
// time jump.
#include "ZmTimeSource.h"

class ZmSystemTimeSource : public ZmTimeSource {
public:
    ZmSystemTimeSource();
    ~ZmSystemTimeSource() override;

    double now() const override;

private:
    double offset_ = 0.0;  // calendar seconds minus counter seconds at construction
};
