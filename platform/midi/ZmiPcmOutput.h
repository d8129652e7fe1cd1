#pragma once
// Where the synthesizer's sound goes: interleaved 16-bit stereo frames at 44100 Hz, written
// as the stream clock moves. The process installs the maker of its outputs (the sound
// device's streaming voice); without one the frames are dropped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "ZmiMidi.h"

class ZmiPcmOutput {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    virtual ~ZmiPcmOutput();
    // The stream clock's time of the first frame written to it, told before any is.
    virtual void begin(double seconds);
    // Frames that follow each other, from the time begin told.
    virtual void write(const int16_t* frames, size_t count) = 0;
};

using ZmiPcmOutputMaker = std::function<std::unique_ptr<ZmiPcmOutput>()>;

// Used by every stream opened afterwards; an empty maker restores dropping.
void ZmiSetPcmOutputMaker(ZmiPcmOutputMaker maker);
// An output from the installed maker, or one that drops the frames.
std::unique_ptr<ZmiPcmOutput> ZmiMakePcmOutput();

// True when the stream's output renders sound (FluidSynth), which then goes to a PCM output.
bool ZmiStreamRendersSound(HMIDISTRM stream);
// Sends the sound the stream renders from now on to output (null: drop it); the output is
// written under the stream's lock and destroyed with the stream. MMSYSERR_NOTSUPPORTED for
// an output that renders no sound, which then drops output.
MMRESULT ZmiStreamSetPcmOutput(HMIDISTRM stream, std::unique_ptr<ZmiPcmOutput> output);
