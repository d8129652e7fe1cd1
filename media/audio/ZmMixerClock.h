#pragma once
// Lets a sound device mix by the media manager's time source: the device reads the
// source's time, and every jump of a source that does not follow real time (a manual clock)
// makes the device mix exactly the time that passed, before the jump returns.
#include <atomic>

#include "ZdsDirectSound.h"
#include "ZmTimeSource.h"
#include "ZmTimeSourceObserver.h"

class ZmMixerClock final : public ZdsDeviceClock, public ZmTimeSourceObserver {
public:
    explicit ZmMixerClock(ZmTimeSource* source) : source_(source) {}
    ~ZmMixerClock();
    ZmMixerClock(const ZmMixerClock&) = delete;
    ZmMixerClock& operator=(const ZmMixerClock&) = delete;

    // Installs this clock on sound's device; false when the device takes no clock.
    bool attach(IDirectSound* sound);
    // Stops following the source; call just before releasing the device, which must not
    // outlive this clock.
    void detach();

    // While the source is about to move, the time it moves to: the device mixes up to it
    // before the move is seen.
    double seconds() override { return moving_ ? movingTo_.load() : source_->now(); }
    bool followsRealTime() override { return source_->followsRealTime(); }
    void timeSourceChanged() override;
    void timeSourceMoving(double seconds) override;
    // The device mixes what the others (a MIDI synthesizer) have made of the time passing.
    bool hearsMovesLast() const override { return true; }

private:
    ZmTimeSource* source_;
    IZdsDevice* device_ = nullptr;
    std::atomic<bool> moving_{false};
    std::atomic<double> movingTo_{0.0};
};
