#pragma once
// An output that only counts what it is given.
#include "ZdsSink.h"

class ZdsNullSink : public ZdsSink {
public:
    void write(const int16_t* frames, size_t count) override;
    uint64_t framesWritten() const { return frames_; }

private:
    uint64_t frames_ = 0;
};
