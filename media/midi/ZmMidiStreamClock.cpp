/*
 * Makes a MIDI stream take its time from a time source and, unless that is a ZmSystemTimeSource,
 * passes the source's jumps and coming moves on to the stream.
 */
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
    return moving_ ? movingTo_.load() : source_->now();
}

void ZmMidiStreamClock::timeSourceChanged() {
    ZmiStreamClockMoved(stream_);
}

void ZmMidiStreamClock::timeSourceMoving(double seconds) {
    // The time is stored before the flag, so a thread that sees moving_ set reads the new time.
    movingTo_ = seconds;
    moving_ = true;
    ZmiStreamClockMoved(stream_);
    moving_ = false;
}
