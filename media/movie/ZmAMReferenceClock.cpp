/*
 * Scales the source's seconds to the 100-nanosecond units of REFERENCE_TIME, rounded to nearest
 * (1.5 s gives 15,000,000), and unsubscribes before stopping the base's thread.
 */
#include "ZmAMReferenceClock.h"

#include <cmath>

#include "ZmTimeSource.h"

ZmAMReferenceClock::ZmAMReferenceClock(ZmTimeSource* source) : source_(source) { source_->addObserver(this); }

ZmAMReferenceClock::~ZmAMReferenceClock() {
    source_->removeObserver(this);
    StopThread();
}

REFERENCE_TIME ZmAMReferenceClock::GetPrivateTime() {
    return static_cast<REFERENCE_TIME>(std::llround(source_->now() * 1e7));
}

void ZmAMReferenceClock::timeSourceChanged() { TriggerThread(); }
