#pragma once
// The time a stream plays by: seconds on any fixed origin, never going back. A clock that
// does not follow real time moves only when its owner says so (ZmiStreamClockMoved).
#include "ZmiMidi.h"

class ZmiClock {
public:
    virtual double seconds() = 0;
    virtual bool followsRealTime() = 0;

protected:
    ~ZmiClock() = default;
};

// The machine's monotonic clock: a stream's pace unless its owner installs another.
class ZmiSteadyClock final : public ZmiClock {
public:
    double seconds() override;
    bool followsRealTime() override { return true; }
};

// Plays by clock from now on (null: the steady clock); the caller keeps the clock alive
// until it installs another or closes the stream. The stream's time goes on from where it
// is, read on the new clock.
MMRESULT ZmiStreamSetClock(HMIDISTRM stream, ZmiClock* clock);
// The clock moved: plays all that is now due and returns once the buffers that came back
// were handed to the callback and the stream is quiet (the callback's own refills played as
// far as they are due).
MMRESULT ZmiStreamClockMoved(HMIDISTRM stream);
// As midiStreamRestart, with the stream's time starting at seconds of its clock rather
// than now: events due before then wait for it. A running stream is left as it is.
MMRESULT ZmiStreamRestartAt(HMIDISTRM stream, double seconds);
// Whether what the stream renders still sounds (a released note, its echo): false once its
// output has been silent for a moment, and for a stream that renders no sound.
bool ZmiStreamSounding(HMIDISTRM stream);
