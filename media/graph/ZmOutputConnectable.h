#pragma once
// The producer's end of a connection.
#include "ZmConnectable.h"
#include "ZmTime.h"

class ZmFrame;
class ZmInputConnectable;

class ZmOutputConnectable : public virtual ZmConnectable {
public:
    virtual ZmResult connectTo(ZmInputConnectable* input) = 0;
    virtual ZmInputConnectable* connectedTo() = 0;
    virtual ZmResult setSuggestedFrameRate(float rate) = 0;
    virtual void setActive(char active) = 0;
    virtual char isActive() = 0;
    // The oldest queued frame, without a time test.
    virtual ZmFrame* getFrameForTime(ZmTime start, ZmTime end, ZmTime timeout) = 0;
    // The frame to show at time.
    virtual ZmFrame* getFrameForTime(ZmTime time, ZmTime timeout) = 0;

protected:
    // listFormats of a producer that offers its own format alone (count 0 without one).
    static ZmResult listOwnFormat(ZmFormat* own, ZmFormat**& formats, short* count);
};
