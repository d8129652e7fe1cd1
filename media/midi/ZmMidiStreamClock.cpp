#include "ZmMidiStreamClock.h"

#include "ZmSystemTimeSource.h"
#include "ZmTimeSource.h"

ZmMidiStreamClock::ZmMidiStreamClock(ZmTimeSource* source, HMIDISTRM stream)
    : source_(source), stream_(stream), realTime_(dynamic_cast<ZmSystemTimeSource*>(source) != nullptr) {
    ZmiStreamSetClock(stream_, this);
    if (!realTime_) {
        source_->addObserver(this);
    }
}

ZmMidiStreamClock::~ZmMidiStreamClock() {
    if (!realTime_) {
        source_->removeObserver(this);
    }
    ZmiStreamSetClock(stream_, nullptr);
}

double ZmMidiStreamClock::seconds() {
    return source_->now();
}

void ZmMidiStreamClock::timeSourceChanged() {
    ZmiStreamClockMoved(stream_);
}
