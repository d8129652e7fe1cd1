/*
 * Makes up to kMaxFrames video frames in the agreed format and then answers ZM_BUSY, which tells
 * the renderer to wait for a recycled one. The count never goes down, and the frames belong to the
 * caller.
 */
#include "ZmDefVideoFrameAllocator.h"

#include <new>

#include "ZmVideoFormat.h"
#include "ZmVideoFrame.h"

ZmDefVideoFrameAllocator::~ZmDefVideoFrameAllocator() {
    if (format_) {
        format_->unref();
    }
}

ZmResult ZmDefVideoFrameAllocator::setFormat(ZmFormat* format) {
    if (!format || format->getFormatType() != ZM_VIDEO_FORMAT) {
        return ZM_WRONG_FORMAT_TYPE;
    }
    format->ref();
    if (format_) {
        format_->unref();
    }
    format_ = format;
    formatSet_ = 1;
    return ZM_OK;
}

ZmResult ZmDefVideoFrameAllocator::allocateFrame(ZmFrame** out) {
    if (framesMade_ >= kMaxFrames) {
        return ZM_BUSY;
    }
    if (!formatSet_) {
        return ZM_NO_FORMAT;
    }
    // The cast holds because setFormat() lets only ZM_VIDEO_FORMAT through.
    auto* video = static_cast<ZmVideoFormat*>(format_);
    auto* frame = new (std::nothrow)
        ZmVideoFrame(video->getWidth(), video->getHeight(), video->getPixelFormat());
    if (!frame) {
        return ZM_OUT_OF_MEMORY;
    }
    ++framesMade_;
    *out = frame;
    return ZM_OK;
}
