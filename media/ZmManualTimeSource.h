#pragma once
// A time of day that moves only when told to. Tests drive time bases with it instead of
// waiting for real time to pass; every change wakes the time bases reading it.
#include <atomic>

#include "ZmTimeSource.h"

class ZmManualTimeSource : public ZmTimeSource {
public:
    explicit ZmManualTimeSource(double start = 1000.0);
    ~ZmManualTimeSource() override;

    double now() const override;
    bool followsRealTime() const override { return false; }
    void set(double seconds);
    void advance(double seconds);

private:
    std::atomic<double> now_;
};
