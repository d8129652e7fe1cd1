#pragma once
// One picture: a pixel buffer of width x height x bytes per pixel (not initialised), its
// presentation time and the media times it covers.
#include <cstdint>

#include "ZmFrame.h"
#include "ZmResult.h"
#include "ZmTime.h"
#include "ZmVideoFormat.h"

class ZmVideoFrame : public ZmFrame {
public:
    // A negative size gives an empty picture; without memory the pixel data is null.
    ZmVideoFrame(short width, short height, ZmPixelFormat_s pixelFormat);
    ZmVideoFrame(const ZmVideoFrame&) = delete;
    ZmVideoFrame& operator=(const ZmVideoFrame&) = delete;
    ~ZmVideoFrame() override;

    // Nothing to lock in memory frames; subclasses over other memory lock it here.
    virtual uint32_t lock();
    virtual uint32_t unlock();
    virtual unsigned char* getPixelData();
    // Asked of the frame's format; a frame whose format could not be made answers an empty
    // picture of layout 0.
    virtual ZmPixelFormat_s getPixelFormat();
    virtual short getWidth();
    virtual short getHeight();
    virtual const ZmTime& getPresentationTime();
    virtual ZmResult setPresentationTime(const ZmTime& time);
    virtual const ZmTime& getMediaStartTime();
    virtual ZmResult setMediaStartTime(const ZmTime& time);
    virtual const ZmTime& getMediaEndTime();
    virtual ZmResult setMediaEndTime(const ZmTime& time);
    virtual const char& getMediaTimeIsValid();
    virtual ZmResult setMediaTimeIsValid(char valid);

    ZmVideoFormat* getFormat() const { return format_; }

protected:
    unsigned char* pixels_ = nullptr;
    ZmTime presentationTime_;
    char mediaTimeIsValid_ = 0;
    ZmTime mediaStartTime_;
    ZmTime mediaEndTime_;
    ZmVideoFormat* format_ = nullptr;
};
