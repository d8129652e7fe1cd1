#pragma once
// Where a video renderer takes its frames from.
#include "ZmResult.h"

class ZmFormat;
class ZmFrame;

class ZmFrameAllocator {
public:
    virtual ~ZmFrameAllocator();
    virtual ZmResult allocateFrame(ZmFrame** out) = 0;
    virtual ZmResult setFormat(ZmFormat* format) = 0;
    virtual long getFrameCount() = 0;
};
