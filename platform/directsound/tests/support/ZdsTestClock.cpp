#include "ZdsTestClock.h"

#include <gtest/gtest.h>

void ZdsTestClock::attach(IDirectSound* sound) {
    void* device = nullptr;
    ASSERT_EQ(sound->QueryInterface(IID_IZdsDevice, &device), S_OK);
    device_ = static_cast<IZdsDevice*>(device);
    ASSERT_EQ(device_->SetClock(this), DS_OK);
    // The clock stays with the device; the test's own reference goes.
    device_->Release();
}

void ZdsTestClock::advance(double seconds) {
    now_.store(now_.load() + seconds);
    if (device_) device_->ClockMoved();
}
