#include "ZmMixerClock.h"

ZmMixerClock::~ZmMixerClock() { detach(); }

bool ZmMixerClock::attach(IDirectSound* sound) {
    detach();
    void* device = nullptr;
    if (!sound || FAILED(sound->QueryInterface(IID_IZdsDevice, &device)) || !device) return false;
    device_ = static_cast<IZdsDevice*>(device);
    if (FAILED(device_->SetClock(this))) {
        device_->Release();
        device_ = nullptr;
        return false;
    }
    source_->addObserver(this);
    return true;
}

void ZmMixerClock::detach() {
    if (!device_) return;
    // Once removed, the source no longer calls in. The device keeps this clock, unread,
    // until it closes: going back to its own clock now would mix real time into the output
    // between here and the close.
    source_->removeObserver(this);
    device_->Release();
    device_ = nullptr;
}

void ZmMixerClock::timeSourceChanged() {
    if (device_) device_->ClockMoved();
}

void ZmMixerClock::timeSourceMoving(double seconds) {
    if (!device_) return;
    movingTo_ = seconds;
    moving_ = true;
    device_->ClockMoved();
    moving_ = false;
}
