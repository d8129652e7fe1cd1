#pragma once
// What a player finds behind its "Video" output: a clocked node that takes filled pictures
// from the producer and hands the consumer the one due at a media time.
#include "ZmInputConnectable.h"
#include "ZmNode.h"

class ZmFrame;
class ZmFrameAllocator;

class ZmVideoRenderer : public ZmNode, public ZmInputConnectable {
public:
    explicit ZmVideoRenderer(ZmManager* manager) : ZmNode(manager) {}
    ~ZmVideoRenderer() override;

    ZmResult startAtTime(ZmTime refTime) override = 0;
    void stop() override = 0;
    void prefetch() override = 0;

    // The picture to show at mediaTime, or null; the consumer owns it until releaseFrame.
    virtual ZmFrame* attachFrameFromTime(const ZmTime& mediaTime, const ZmTime& timeout) = 0;
    virtual ZmResult releaseFrame(ZmFrame* frame) = 0;
    // The renderer owns the allocator from then on.
    virtual ZmResult setFrameAllocator(ZmFrameAllocator* allocator) = 0;
};
