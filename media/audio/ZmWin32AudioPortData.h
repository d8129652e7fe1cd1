#pragma once
// The mixer's record of one open port: the format and settings it was opened with, where
// the next write goes, and its device buffers. Guarded by the port's slot mutex.
#include <cmath>
#include <cstdint>

#include "ZmAudioFormat.h"

class IDirectSoundBuffer;
class IDirectSound3DBuffer;

struct ZmWin32AudioPortData {
    static constexpr int16_t kOwnLeader = -41;
    static constexpr int16_t kNoMember = -42;
    static constexpr int kMaxMembers = 32;

    float rate = 0.0f;  // samples per second
    ZmAudioChannels_s channels = ZM_CHANNELS_MONO;
    ZmSampleFormat_s sampleFormat = ZM_SAMPLE_16BIT;
    int32_t writePosition = 0;  // bytes
    float tempo = 1.0f;
    float gain = 1.0f;
    int32_t volume = 0;  // hundredths of a decibel
    float pan = 0.0f;
    int32_t panHundredths = 0;
    int32_t bufferSize = 0;  // bytes
    int32_t bytesPerSecond = 0;
    int16_t bytesPerSampleFrame = 2;
    IDirectSoundBuffer* buffer = nullptr;
    IDirectSound3DBuffer* buffer3D = nullptr;
    float position[3] = {0, 0, 0};  // z negated
    float priority = 0.0f;
    char spatialize = 1;
    char rewindPending = 1;
    char playing = 0;
    char isStreaming = 0;
    char isResident = 0;
    char withoutChannel = 1;
    char looping = 0;
    // Device clock times at which the group sounds from when next started, and stops;
    // infinite for none (see ZmWin32Mixer::setPortSchedule).
    double startAt = -HUGE_VAL;
    double stopAt = HUGE_VAL;
    // What a streaming ring holds, followed through every move of its play cursor (see
    // ZmWin32Mixer::getQueued): bytes written and played since the ring last started at 0.
    uint64_t bytesWritten = 0;
    uint64_t bytesPlayed = 0;
    int32_t lastCursor = 0;
    int16_t groupLeader = kOwnLeader;
    int16_t members[kMaxMembers] = {kNoMember, kNoMember, kNoMember, kNoMember, kNoMember, kNoMember, kNoMember,
                                    kNoMember, kNoMember, kNoMember, kNoMember, kNoMember, kNoMember, kNoMember,
                                    kNoMember, kNoMember, kNoMember, kNoMember, kNoMember, kNoMember, kNoMember,
                                    kNoMember, kNoMember, kNoMember, kNoMember, kNoMember, kNoMember, kNoMember,
                                    kNoMember, kNoMember, kNoMember, kNoMember};

    bool isSixteenBit() const { return sampleFormat == ZM_SAMPLE_16BIT; }
};
