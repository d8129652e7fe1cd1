#pragma once
// Told when a time source's time jumps (a manual clock was set or advanced), so that a
// thread sleeping until a computed moment can recompute it.
class ZmTimeSourceObserver {
public:
    virtual void timeSourceChanged() = 0;
    // Told before a manual clock moves forward to seconds, while every other reader still
    // sees the time before: what must happen in the time passing (a sound device's mix of
    // it) happens before anyone acts on the new time.
    virtual void timeSourceMoving(double seconds) { (void)seconds; }
    // True for an observer that plays out what others make of the time passing (a sound
    // device mixing what a synthesizer renders): told of a move after all the others.
    virtual bool hearsMovesLast() const { return false; }

protected:
    ~ZmTimeSourceObserver() = default;
};
