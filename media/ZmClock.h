#pragma once
// The clock interface every media graph node offers. Results are media core result codes.
#include "ZmResult.h"
#include "ZmTime.h"

class ZmTimeBase;

class ZmClock {
public:
    virtual ~ZmClock();

    virtual ZmResult startAtTime(ZmTime refTime) = 0;
    virtual ZmResult stopAtTime(ZmTime refTime) = 0;
    virtual ZmTime getStopTime() = 0;
    virtual void stop() = 0;
    // By pointer so that an override may adjust the rate it accepts.
    virtual ZmResult setRate(float* rate) = 0;
    virtual float getRate() = 0;
    virtual ZmResult setMediaTime(ZmTime mediaTime) = 0;
    virtual ZmTime getMediaTime() = 0;
    virtual ZmTime getSyncTime() = 0;
    virtual ZmResult setTimeBase(ZmTimeBase* timeBase) = 0;
    virtual ZmTimeBase* getTimeBase() = 0;
};
