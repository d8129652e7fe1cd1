#pragma once
// A frame pool for renderer tests: pictures of the format it is given, up to a limit, each
// counted when made and when deleted, so a test sees that every frame is freed once.
#include <atomic>
#include <memory>

#include "ZmFrameAllocator.h"
#include "ZmResult.h"

struct FrameTally {
    std::atomic<int> made{0};
    std::atomic<int> deleted{0};
};

class CountingFrameAllocator : public ZmFrameAllocator {
public:
    CountingFrameAllocator(long limit, std::shared_ptr<FrameTally> tally);
    ~CountingFrameAllocator() override;

    ZmResult allocateFrame(ZmFrame** out) override;
    ZmResult setFormat(ZmFormat* format) override;
    long getFrameCount() override { return made_; }

    // Formats handed to setFormat so far.
    int formatsGiven() const { return formatsGiven_; }

private:
    long limit_;
    long made_ = 0;
    int formatsGiven_ = 0;
    std::shared_ptr<FrameTally> tally_;
};
