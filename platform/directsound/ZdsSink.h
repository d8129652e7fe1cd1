#pragma once
// Where a device's mixed output goes: interleaved 16-bit stereo frames at 44100 Hz.
#include <cstddef>
#include <cstdint>

class ZdsSink {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    virtual ~ZdsSink();

    // True for an output that takes frames at its own pace (a sound card): its writes block,
    // and the device mixes one period after another instead of following its clock.
    virtual bool pacesItself() const;
    // The frames one write of a self-paced output takes.
    virtual size_t periodFrames() const;
    virtual void write(const int16_t* frames, size_t count) = 0;
};
