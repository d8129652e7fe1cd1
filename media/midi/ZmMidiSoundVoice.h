#pragma once
// Where the MIDI synthesizer's sound goes in the sound device: a looping streaming buffer
// that plays with every other voice, written a fixed lead ahead of its play cursor. The
// synthesizer renders as the clock moves and the device mixes as it moves too, in either
// order; the lead covers a step of the clock, so each frame is in the ring before it is
// played. What was played is cleared at the next write, so a writer that fell behind the
// cursor (a longer step, a late wake) leaves silence, not old sound, and starts again one
// lead ahead; a device that stopped mixing (closed) makes the frames be dropped.
#include <cstdint>
#include <memory>

#include "ZdsDirectSound.h"
#include "ZmiPcmOutput.h"

class ZmMidiSoundVoice final : public ZmiPcmOutput {
public:
    // 100 ms ahead in a ring of one second.
    static constexpr uint32_t kLeadFrames = kRate / 10;
    static constexpr uint32_t kRingFrames = kRate;

    // The buffer description the voice needs: 16-bit stereo at the synthesizer's rate.
    static WAVEFORMATEX format();
    static DSBUFFERDESC description(WAVEFORMATEX* format);
    // Takes buffer (a reference of its own), clears and starts it; null when it will not play.
    static std::unique_ptr<ZmMidiSoundVoice> start(IDirectSoundBuffer* buffer);

    ~ZmMidiSoundVoice() override;
    ZmMidiSoundVoice(const ZmMidiSoundVoice&) = delete;
    ZmMidiSoundVoice& operator=(const ZmMidiSoundVoice&) = delete;

    void write(const int16_t* frames, size_t count) override;

private:
    explicit ZmMidiSoundVoice(IDirectSoundBuffer* buffer) : buffer_(buffer) {}
    // Copies bytes into the ring at offset (wrapping); silence when data is null.
    bool put(uint32_t offset, const void* data, uint32_t bytes);

    IDirectSoundBuffer* buffer_;
    uint32_t lastPlay_ = 0;   // the play cursor at the last write, in bytes
    uint32_t next_ = 0;       // where the next frame goes, in bytes
    uint32_t ahead_ = 0;      // bytes written and not yet played
};
