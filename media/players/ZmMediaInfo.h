#pragma once
// The timing fields of one clip, on the master time base's reference scale.
#include "ZmTime.h"

class ZmMediaInfo {
public:
    ZmMediaInfo() = default;
    ZmMediaInfo(ZmTime startTime, ZmTime stopTime, char loop, float rate, ZmTime duration) {
        initMediaInfo(startTime, stopTime, loop, rate, duration);
    }
    ~ZmMediaInfo() = default;

    ZmTime startTime;
    ZmTime stopTime = ZmTime::maxTime();
    char loop = 0;
    float rate = 1.0f;
    ZmTime duration{-1.0};  // not known

protected:
    void initMediaInfo(ZmTime start, ZmTime stop, char loopFlag, float rateValue, ZmTime length) {
        startTime = start;
        stopTime = stop;
        loop = loopFlag;
        rate = rateValue;
        duration = length;
    }
};
