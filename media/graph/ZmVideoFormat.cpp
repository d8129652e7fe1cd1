/*
 * Checks whether a requested video format fits this one, and gives the bytes per pixel of each
 * layout.
 */
#include "ZmVideoFormat.h"

#include <new>

#include "ZmLog.h"

ZmVideoFormat::~ZmVideoFormat() = default;

ZmFormat* ZmVideoFormat::match(ZmFormat* request) {
    if (!request || request->getFormatType() != ZM_VIDEO_FORMAT) {
        return nullptr;
    }
    // The type check above is what makes this downcast valid.
    auto* wanted = static_cast<ZmVideoFormat*>(request);
    if (wanted->getPixelFormat() != pixelFormat_) {
        return nullptr;
    }
    // Only the request's -1 is a wildcard: 320 x -1 fits an own 320 x 240, but 320 x 240 does not
    // fit an own size of -1.
    if (wanted->getHeight() != -1 && wanted->getHeight() != height_) {
        return nullptr;
    }
    if (wanted->getWidth() != -1 && wanted->getWidth() != width_) {
        return nullptr;
    }
    StreamStyle style = wanted->getStreamStyle();
    if (style != STYLE_ANY && style != streamStyle_) {
        return nullptr;
    }
    StreamStyle own = streamStyle_ == STYLE_ANY ? STYLE_DIRECT : streamStyle_;
    // The caller owns the new format. Null can also mean that memory ran out.
    return new (std::nothrow) ZmVideoFormat(width_, height_, pixelFormat_, own);
}

long ZmVideoFormat::getBytesPerPixel(const ZmPixelFormat_s& pixelFormat) {
    switch (pixelFormat) {
        case ZM_PIXEL_FORMAT_0: return 3;
        case ZM_PIXEL_FORMAT_1: return 4;
        case ZM_PIXEL_FORMAT_2: return 2;
        case ZM_PIXEL_FORMAT_RGB24: return 3;
        case ZM_PIXEL_FORMAT_4: return 4;
        case ZM_PIXEL_FORMAT_5: return 1;
    }
    ZmLog::postDebug("bytesFromPixelFormat: unknown pixel format %i\n", static_cast<int>(pixelFormat));
    return 1;
}
