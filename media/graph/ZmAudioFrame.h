#pragma once
// A block of sound: a sample buffer of capacity sample frames that the consumer allocates,
// and the producer's filled count and time stamp.
#include "ZmFrame.h"
#include "ZmTime.h"

class ZmAudioFrame : public ZmFrame {
public:
    ZmAudioFrame() = default;
    // A buffer of capacity x bytesPerSampleFrame bytes; without memory, or for a size below
    // one, no buffer and capacity 0.
    ZmAudioFrame(long capacity, long bytesPerSampleFrame);
    ZmAudioFrame(const ZmAudioFrame&) = delete;
    ZmAudioFrame& operator=(const ZmAudioFrame&) = delete;
    ~ZmAudioFrame() override;

    const ZmTime& getTimeStamp() const { return timeStamp_; }
    void setTimeStamp(const ZmTime& time) { timeStamp_ = time; }
    // In sample frames.
    long getFilledCount() const { return filledCount_; }
    void setFilledCount(long count) { filledCount_ = count; }
    long getCapacity() const { return capacity_; }
    unsigned char* getBuffer() const { return buffer_; }

protected:
    ZmTime timeStamp_;
    long filledCount_ = 0;
    long capacity_ = 0;
    unsigned char* buffer_ = nullptr;
};
