#pragma once
// The clock a MIDI stream plays by: the media manager's time source, so that a stream on a
// manual source moves only when the source does, in step with everything else.
#include <atomic>

#include "ZmTimeSourceObserver.h"
#include "ZmiClock.h"

class ZmTimeSource;

class ZmMidiStreamClock final : public ZmiClock, private ZmTimeSourceObserver {
public:
    // source is not owned and outlives the clock; stream is told when it jumps.
    ZmMidiStreamClock(ZmTimeSource* source, HMIDISTRM stream);
    ~ZmMidiStreamClock();
    ZmMidiStreamClock(const ZmMidiStreamClock&) = delete;
    ZmMidiStreamClock& operator=(const ZmMidiStreamClock&) = delete;

    // While the source is about to move, the time it moves to: the stream plays and renders
    // up to it before the sound device mixes that time.
    double seconds() override;
    bool followsRealTime() override { return realTime_; }

private:
    void timeSourceChanged() override;
    void timeSourceMoving(double seconds) override;

    ZmTimeSource* source_;
    HMIDISTRM stream_;
    bool realTime_;
    std::atomic<bool> moving_{false};
    std::atomic<double> movingTo_{0.0};
};
