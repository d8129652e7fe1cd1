#pragma once
// Pictures of one size and pixel layout. Width or height -1 means any, in a request.
#include "ZmFormat.h"

// Pixel layouts, by number; 3 is 24-bit RGB.
enum ZmPixelFormat_s : int32_t {
    ZM_PIXEL_FORMAT_0 = 0,  // 3 bytes
    ZM_PIXEL_FORMAT_1 = 1,  // 4 bytes
    ZM_PIXEL_FORMAT_2 = 2,  // 2 bytes
    ZM_PIXEL_FORMAT_RGB24 = 3,
    ZM_PIXEL_FORMAT_4 = 4,  // 4 bytes
    ZM_PIXEL_FORMAT_5 = 5,  // 1 byte
};

class ZmVideoFormat : public ZmFormat {
public:
    ZmVideoFormat(short width, short height, ZmPixelFormat_s pixelFormat, StreamStyle style)
        : ZmFormat(ZM_VIDEO_FORMAT, style), width_(width), height_(height), pixelFormat_(pixelFormat) {}
    // Any size, queued style.
    explicit ZmVideoFormat(ZmPixelFormat_s pixelFormat)
        : ZmVideoFormat(-1, -1, pixelFormat, STYLE_QUEUED) {}
    ZmVideoFormat(const ZmVideoFormat&) = default;

    // Null unless the pixel formats are equal and the request's width, height and style are
    // "any" or this format's. The result has this size and layout and this style (an "any"
    // style becomes STYLE_DIRECT).
    ZmFormat* match(ZmFormat* request) override;

    virtual short getWidth() { return width_; }
    virtual short getHeight() { return height_; }
    virtual ZmPixelFormat_s getPixelFormat() { return pixelFormat_; }

    // Bytes per pixel of a layout; 1 for an unknown one.
    static long getBytesPerPixel(const ZmPixelFormat_s& pixelFormat);

protected:
    ~ZmVideoFormat() override;

private:
    short width_;
    short height_;
    ZmPixelFormat_s pixelFormat_;
};
