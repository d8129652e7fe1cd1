#pragma once
// Where a stream's messages go, each at the stream clock's time it is due. Called with the
// stream's lock held, from whichever thread plays.
#include <cstdint>
#include <memory>

class ZmiPcmOutput;

class ZmiSink {
public:
    virtual ~ZmiSink();

    // A short message: status | data1 << 8 | data2 << 16.
    virtual void message(double time, uint32_t message) = 0;
    // A tempo event of the stream (microseconds per quarter note).
    virtual void tempo(double time, uint32_t microsPerQuarter);
    // The clock reached time: an output that renders sound catches up to it.
    virtual void advanceTo(double time);
    // The stream reads another clock from now on, which reads time there: what was rendered
    // so far ends at that time.
    virtual void clockChanged(double time);
    // Renders for itself while the clock follows real time (the stream then wakes it).
    virtual bool rendersSound() const;
    // Sends what it renders from now on to output; only an output that renders sound takes one.
    virtual void setPcmOutput(std::unique_ptr<ZmiPcmOutput> output);
    // Whether what it renders is still above silence.
    virtual bool sounding() const;
};
