/*
 * Works out media time on demand from the rate and a start point, mediaTime_ at startRefTime_;
 * nothing ticks in between. An armed stop is likewise carried out only when a call next reads the
 * clock, so the setters ask stillRunning rather than running_ alone.
 */
#include "ZmBasicClock.h"

#include "ZmTimeBase.h"

ZmBasicClock::~ZmBasicClock() = default;

ZmTime ZmBasicClock::refNow() const {
    return timeBase_ ? timeBase_->getRefTime() : ZmTime::zero();
}

ZmTime ZmBasicClock::getTime() {
    return timeAt(refNow());
}

// With media time 10 left at reference 100 and rate 2, reference 103 gives 16; a stop armed for
// 102 ends the run at 14 instead, however late the call comes.
ZmTime ZmBasicClock::timeAt(ZmTime ref) {
    if (!running_) {
        return mediaTime_;
    }
    if (stopArmed_ && ref >= stopTime_) {
        // The stop time has passed: the clock stops where it was at that moment.
        mediaTime_ = mediaTime_ + (stopTime_ - startRefTime_) * rate_;
        running_ = false;
        return mediaTime_;
    }
    return mediaTime_ + (ref - startRefTime_) * rate_;
}

bool ZmBasicClock::stillRunning() {
    if (running_ && stopArmed_) {
        getTime();
    }
    return running_;
}

ZmResult ZmBasicClock::startAtTime(ZmTime refTime) {
    if (stillRunning()) {
        return ZM_CLOCK_RUNNING;
    }
    running_ = true;
    startRefTime_ = refTime;
    return ZM_OK;
}

ZmResult ZmBasicClock::stopAtTime(ZmTime refTime) {
    if (running_ && stopArmed_) {
        getTime();
    }
    if (!running_) {
        stopTime_ = refTime;
        stopArmed_ = refTime != ZmTime::maxTime();
        return ZM_OK;
    }
    if (refTime == ZmTime::maxTime()) {
        return ZM_OK;
    }
    ZmTime ref = refNow();
    // Read before the new stop is armed, so a stop time already past ends the run at the present
    // media time: started at 100 from media time 0, asked at 105 to stop at 103, the clock keeps
    // 5, not 3.
    ZmTime cur = timeAt(ref);
    stopArmed_ = true;
    stopTime_ = refTime;
    if (ref >= refTime) {
        mediaTime_ = cur;
        running_ = false;
    }
    return ZM_OK;
}

ZmTime ZmBasicClock::getStopTime() {
    return stopTime_;
}

void ZmBasicClock::stop() {
    ZmTime cur = getTime();
    if (running_) {
        // Never move backwards against the rate: a clock stopped before its scheduled start
        // keeps the media time it was to start from.
        if ((rate_ > 0 && cur > mediaTime_) || (rate_ < 0 && cur < mediaTime_)) {
            mediaTime_ = cur;
        }
    }
    running_ = false;
}

ZmResult ZmBasicClock::setRate(float* rate) {
    if (!rate) {
        return ZM_FAIL;
    }
    // The rate applies to the whole span since the start, so changing it during a run would alter
    // time already played.
    if (stillRunning()) {
        return ZM_CLOCK_RUNNING;
    }
    rate_ = *rate;
    return ZM_OK;
}

float ZmBasicClock::getRate() {
    return rate_;
}

ZmResult ZmBasicClock::setMediaTime(ZmTime mediaTime) {
    if (stillRunning()) {
        return ZM_CLOCK_RUNNING;
    }
    mediaTime_ = mediaTime;
    return ZM_OK;
}

// Before a scheduled start the raw time lies behind the start point: 3 for a start at 100 from
// media time 5, read at 98. This returns 5, while getSyncTime returns 3.
ZmTime ZmBasicClock::getMediaTime() {
    ZmTime cur = getTime();
    if ((rate_ > 0 && cur < mediaTime_) || (rate_ < 0 && cur > mediaTime_)) {
        return mediaTime_;
    }
    return cur;
}

ZmTime ZmBasicClock::getSyncTime() {
    return getTime();
}

ZmResult ZmBasicClock::setTimeBase(ZmTimeBase* timeBase) {
    if (stillRunning()) {
        return ZM_CLOCK_RUNNING;
    }
    timeBase_ = timeBase;
    return ZM_OK;
}

ZmTimeBase* ZmBasicClock::getTimeBase() {
    return timeBase_;
}
