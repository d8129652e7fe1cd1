/*
 * Holds one picture in memory: a pixel buffer, and a format object that answers for its size and
 * layout. The constructor makes both from the same arguments, so they agree; the times are stored
 * as given, without checks.
 */
#include "ZmVideoFrame.h"

#include <cstddef>
#include <new>

namespace {

constexpr uint32_t kStatusOk = 0x20000000u;

}  // namespace

ZmVideoFrame::ZmVideoFrame(short width, short height, ZmPixelFormat_s pixelFormat)
    : format_(new (std::nothrow) ZmVideoFormat(width, height, pixelFormat, ZmFormat::STYLE_DIRECT)) {
    // A zero or negative side leaves the pixel data null. Without this test a negative short would
    // become a huge size_t below.
    if (width > 0 && height > 0) {
        // 320 x 240 in ZM_PIXEL_FORMAT_2 takes 320 * 240 * 2 = 153600 bytes.
        size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) *
                      static_cast<size_t>(ZmVideoFormat::getBytesPerPixel(pixelFormat));
        pixels_ = new (std::nothrow) unsigned char[size];
    }
}

ZmVideoFrame::~ZmVideoFrame() {
    delete[] pixels_;
    // The format is reference counted, so it is released, not deleted; it is null if it could not
    // be made.
    if (format_) {
        format_->unref();
    }
}

uint32_t ZmVideoFrame::lock() {
    return kStatusOk;
}

uint32_t ZmVideoFrame::unlock() {
    return kStatusOk;
}

unsigned char* ZmVideoFrame::getPixelData() {
    return pixels_;
}

ZmPixelFormat_s ZmVideoFrame::getPixelFormat() {
    return format_ ? format_->getPixelFormat() : ZM_PIXEL_FORMAT_0;
}

short ZmVideoFrame::getWidth() {
    return format_ ? format_->getWidth() : 0;
}

short ZmVideoFrame::getHeight() {
    return format_ ? format_->getHeight() : 0;
}

const ZmTime& ZmVideoFrame::getPresentationTime() {
    return presentationTime_;
}

ZmResult ZmVideoFrame::setPresentationTime(const ZmTime& time) {
    presentationTime_ = time;
    return ZM_OK;
}

const ZmTime& ZmVideoFrame::getMediaStartTime() {
    return mediaStartTime_;
}

ZmResult ZmVideoFrame::setMediaStartTime(const ZmTime& time) {
    mediaStartTime_ = time;
    return ZM_OK;
}

const ZmTime& ZmVideoFrame::getMediaEndTime() {
    return mediaEndTime_;
}

ZmResult ZmVideoFrame::setMediaEndTime(const ZmTime& time) {
    mediaEndTime_ = time;
    return ZM_OK;
}

const char& ZmVideoFrame::getMediaTimeIsValid() {
    return mediaTimeIsValid_;
}

ZmResult ZmVideoFrame::setMediaTimeIsValid(char valid) {
    mediaTimeIsValid_ = valid;
    return ZM_OK;
}
