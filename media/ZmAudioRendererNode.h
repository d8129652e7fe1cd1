#pragma once
// A node that plays sound through ports: what a player finds behind its "Audio" output.
#include "ZmNode.h"

class ZmAudioOutputPort;

class ZmAudioRendererNode : public ZmNode {
public:
    explicit ZmAudioRendererNode(ZmManager* manager) : ZmNode(manager) {}
    ~ZmAudioRendererNode() override;

    // Hands out a port of its own for one more Sound node.
    virtual ZmResult getNewAudioPort(ZmAudioOutputPort** port) = 0;
    // Whether the sound due within ahead seconds of the clock is queued in the ports, so
    // that a clock moved by hand may move on that far without the device mixing silence in
    // its place.
    virtual bool isSoundQueued(double ahead) {
        (void)ahead;
        return true;
    }
    // Whether, once its source delivered the clip whole, it loops the clip by itself: a
    // looping source then need not send it again.
    virtual bool loopsWholeClip() { return false; }
    // A looping source whose next lap begins only once the clock has reached the end of the
    // last (a movie's, whose last picture ends the lap): the sound due is queued once a lap is
    // in whole, its last sample included. Any other source's next lap is waited for.
    virtual void setLapsWaitForClock(bool wait) { (void)wait; }
};
