#pragma once
// The consumer's end of a connection. The consumer makes the frames: the producer fills one
// from getEmptyFrame and hands it over with putFrame, or returns it unused with putEmptyFrame.
#include "ZmConnectable.h"
#include "ZmTime.h"

class ZmFrame;
class ZmOutputConnectable;

class ZmInputConnectable : public virtual ZmConnectable {
public:
    virtual ZmResult connectTo(ZmOutputConnectable* output) = 0;
    virtual ZmOutputConnectable* connectedTo() = 0;
    // Null when none came within timeout.
    virtual ZmFrame* getEmptyFrame(const ZmTime& timeout) = 0;
    virtual ZmResult putEmptyFrame(ZmFrame* frame) = 0;
    virtual void notifyEndOfMedia() = 0;
    virtual ZmResult putFrame(ZmFrame* frame) = 0;
};
