#pragma once
// The clock each media node owns: media time advances at its rate against the reference
// time of a time base, from a start reference time, until an optional stop time. It has no
// lock of its own; its node serialises access.
#include "ZmClock.h"

class ZmBasicClock : public virtual ZmClock {
public:
    ZmBasicClock() = default;
    ~ZmBasicClock() override;

    ZmResult startAtTime(ZmTime refTime) override;
    ZmResult stopAtTime(ZmTime refTime) override;
    ZmTime getStopTime() override;
    void stop() override;
    ZmResult setRate(float* rate) override;
    float getRate() override;
    ZmResult setMediaTime(ZmTime mediaTime) override;
    ZmTime getMediaTime() override;
    ZmTime getSyncTime() override;
    ZmResult setTimeBase(ZmTimeBase* timeBase) override;
    ZmTimeBase* getTimeBase() override;

    bool isRunning() const { return running_; }
    // The reference time of the last start: the moment a running clock leaves its media time.
    ZmTime getStartRefTime() const { return startRefTime_; }
    // The media time a running clock left at that moment; a stopped one's media time.
    ZmTime getStartMediaTime() const { return mediaTime_; }

protected:
    // The unclamped media time now; performs a stop that has become due.
    ZmTime getTime();

private:
    // Reference time now; a clock without a time base reads zero rather than failing.
    ZmTime refNow() const;
    ZmTime timeAt(ZmTime ref);
    // Performs a due stop; true when the clock is still running afterwards.
    bool stillRunning();

    ZmTimeBase* timeBase_ = nullptr;
    ZmTime startRefTime_;
    ZmTime mediaTime_;
    float rate_ = 1.0f;
    bool running_ = false;
    bool stopArmed_ = false;
    ZmTime stopTime_ = ZmTime::maxTime();
};
