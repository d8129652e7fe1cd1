#pragma once
// A MIDI stream's clock moved by the benchmark's thread, as fast as it renders, and read by
// the stream's scheduler thread.
#include <atomic>

#include "ZmiClock.h"

class StepClock : public ZmiClock {
public:
    double seconds() override { return now; }
    bool followsRealTime() override { return false; }
    std::atomic<double> now{0.0};
};
