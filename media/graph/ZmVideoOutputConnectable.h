#pragma once
// A player's picture output, fed by the video renderer filter. In the queued style filled
// frames wait in the connectable's own queue and the consumer asks for the one due at a
// time; late frames go back to the consumer as empty ones at once, so the producer can
// reuse them. Otherwise each frame goes straight to the connected input.
#include <atomic>

#include "ZmOutputConnectable.h"
#include "ZmVideoFormat.h"

class ZmQueue;
class ZmVideoFrame;

class ZmVideoOutputConnectable : public ZmOutputConnectable {
public:
    ZmVideoOutputConnectable();
    ZmVideoOutputConnectable(const ZmVideoOutputConnectable&) = delete;
    ZmVideoOutputConnectable& operator=(const ZmVideoOutputConnectable&) = delete;
    // Queued frames go back to the connected input, which made them; without an input
    // they are deleted.
    ~ZmVideoOutputConnectable() override;

    // 1 once the own format is made; 515 without memory for it.
    ZmResult initFormats(short width, short height, ZmPixelFormat_s pixelFormat,
                         ZmFormat::StreamStyle style);
    void initConnectable(ZmNode* node);

    // 833 when format is not video; 1 when it equals the own format in size, pixel format
    // and style (a copy is kept as the agreed format); 515 when the copy cannot be made;
    // 513 when they differ.
    ZmResult setFormat(ZmFormat* format) override;
    // The agreed copy once agreed, otherwise null.
    ZmFormat* getFormat() override;
    // Count 0 and a null element without an own format.
    ZmResult listFormats(ZmFormat**& formats, short* count) override;
    ZmNode* getNode() override;
    void flush() override;

    // 513, keeping the first input, when one is already connected.
    ZmResult connectTo(ZmInputConnectable* input) override;
    ZmInputConnectable* connectedTo() override;
    ZmResult setSuggestedFrameRate(float rate) override;
    float getSuggestedFrameRate() const { return suggestedFrameRate_; }
    void setActive(char active) override;
    char isActive() override;
    // The oldest queued frame without a time test, waiting up to timeout (zero: not at all).
    ZmFrame* getFrameForTime(ZmTime start, ZmTime end, ZmTime timeout) override;
    // The frame to show at time: frames whose successor is already due go back to the
    // input as dropped. A frame not yet due while another follows is kept queued and null
    // is answered, so the consumer keeps its picture; a lone frame is answered whatever its
    // time. Waits up to timeout for a first frame (zero: not at all).
    ZmFrame* getFrameForTime(ZmTime time, ZmTime timeout) override;

    // 1; 513 when the frame has nowhere to go (no input connected in the direct style).
    ZmResult queueFrame(ZmVideoFrame* frame);
    // Gives the oldest queued frame back to the input, if there is one. 1.
    ZmResult dropFrame();

    long getDroppedFrameCount() const { return droppedFrames_.load(std::memory_order_relaxed); }
    ZmTime getLastRequestedFrameTime();

private:
    ZmVideoFrame* takeQueued(const ZmTime& timeout);
    void giveBack(ZmVideoFrame* frame);

    ZmNode* node_ = nullptr;
    char active_ = 0;
    ZmVideoFormat* agreedFormat_ = nullptr;
    ZmQueue* frames_;
    char formatAgreed_ = 0;
    ZmVideoFormat* ownFormat_ = nullptr;
    ZmFormat::StreamStyle streamStyle_ = ZmFormat::STYLE_DIRECT;
    ZmInputConnectable* input_ = nullptr;
    float suggestedFrameRate_ = 0.0f;
    // The producer drops frames while the consumer skips them.
    std::atomic<long> droppedFrames_{0};
    ZmTime lastRequestedTime_;  // under the queue's mutex
};
