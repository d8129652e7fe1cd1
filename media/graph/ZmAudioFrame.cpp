/*
 * Allocates and frees the sample buffer of an audio frame.
 */
#include "ZmAudioFrame.h"

#include <cstddef>
#include <new>

ZmAudioFrame::ZmAudioFrame(long capacity, long bytesPerSampleFrame) {
    if (capacity > 0 && bytesPerSampleFrame > 0) {
        buffer_ = new (std::nothrow)
            unsigned char[static_cast<size_t>(capacity) * static_cast<size_t>(bytesPerSampleFrame)];
        // Capacity stays 0 without a buffer, so a positive capacity implies one.
        if (buffer_) {
            capacity_ = capacity;
        }
    }
}

ZmAudioFrame::~ZmAudioFrame() {
    delete[] buffer_;
}
