#pragma once
// The clock a MIDI stream plays by: the media manager's time source, so that a stream on a
// manual source moves only when the source does, in step with everything else.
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

    double seconds() override;
    bool followsRealTime() override { return realTime_; }

private:
    void timeSourceChanged() override;

    ZmTimeSource* source_;
    HMIDISTRM stream_;
    bool realTime_;
};
