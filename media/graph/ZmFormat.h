#pragma once
// What a stream carries, as both ends of a connection describe it. Shared by reference count.
#include <cstdint>

#include "ZmRefCount.h"

enum ZmFormatType_s : int32_t {
    ZM_VIDEO_FORMAT = 0,
    ZM_AUDIO_FORMAT = 1,
};

class ZmFormat : public ZmRefCount {
public:
    enum StreamStyle : int32_t {
        // The output connectable hands each frame to the connected input at once.
        STYLE_DIRECT = 0,
        // The output connectable keeps filled frames in its own queue until the consumer
        // takes them.
        STYLE_QUEUED = 1,
        // In a request to match: either style.
        STYLE_ANY = 2,
    };

    ZmFormat(ZmFormatType_s type, StreamStyle style) : formatType_(type), streamStyle_(style) {}
    ZmFormat(const ZmFormat&) = default;
    ZmFormat& operator=(const ZmFormat&) = default;

    // A new format (count 1, the caller's) describing this one as far as request allows, or
    // null when they do not fit, request is null or of another format type.
    virtual ZmFormat* match(ZmFormat* request) = 0;
    virtual StreamStyle getStreamStyle() { return streamStyle_; }

    ZmFormatType_s getFormatType() const { return formatType_; }

protected:
    ~ZmFormat() override;

    ZmFormatType_s formatType_;
    StreamStyle streamStyle_;
};
