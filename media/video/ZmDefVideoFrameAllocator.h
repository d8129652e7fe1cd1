#pragma once
// The frame pool a video renderer uses unless given another: at most two pictures of the
// agreed format.
#include "ZmFrameAllocator.h"

class ZmDefVideoFrameAllocator : public ZmFrameAllocator {
public:
    static constexpr long kMaxFrames = 2;

    ZmDefVideoFrameAllocator() = default;
    ZmDefVideoFrameAllocator(const ZmDefVideoFrameAllocator&) = delete;
    ZmDefVideoFrameAllocator& operator=(const ZmDefVideoFrameAllocator&) = delete;
    ~ZmDefVideoFrameAllocator() override;

    // 1153 once the pool is made; 834 before a format is set; 515 without memory.
    ZmResult allocateFrame(ZmFrame** out) override;
    // 833 for a format that is not video.
    ZmResult setFormat(ZmFormat* format) override;
    long getFrameCount() override { return framesMade_; }

private:
    long framesMade_ = 0;
    ZmFormat* format_ = nullptr;
    char formatSet_ = 0;
};
