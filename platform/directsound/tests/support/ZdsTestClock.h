#pragma once
// A device clock that moves only when the test says so; each move mixes what became due.
// It may be moved from one thread while others use the device.
#include <atomic>

#include "ZdsDirectSound.h"

class ZdsTestClock final : public ZdsDeviceClock {
public:
    explicit ZdsTestClock(double start = 100.0) : now_(start) {}

    double seconds() override { return now_; }
    bool followsRealTime() override { return false; }

    // Installs this clock on sound (which must be open).
    void attach(IDirectSound* sound);
    // Moves the clock and lets the attached device mix what became due.
    void advance(double seconds);

private:
    std::atomic<double> now_;
    IZdsDevice* device_ = nullptr;
};
