#pragma once
// Where the MIDI synthesizer's sound goes in the sound device: a looping streaming buffer
// that plays with every other voice. Its frames follow each other from a time of the clock
// the device mixes by: the buffer starts at that time (on the real clock a lead later, room
// for the synthesizer's renders between the device's mixes), so each frame plays on the
// sample of its time. A clock moved by hand has the synthesizer render each move before the
// device mixes it. What was played is cleared at the next write, and a frame whose place has
// played already is dropped: a writer that fell behind leaves silence, never old sound, and
// goes on at its frames' own times.
#include <cstdint>
#include <memory>

#include "ZdsDirectSound.h"
#include "ZmiPcmOutput.h"

class ZmMidiSoundVoice final : public ZmiPcmOutput {
public:
    // On the real clock the buffer plays 100 ms after its frames' times, in a ring of one
    // second.
    static constexpr uint32_t kLeadFrames = kRate / 10;
    static constexpr uint32_t kRingFrames = kRate;

    // The buffer description the voice needs: 16-bit stereo at the synthesizer's rate.
    static WAVEFORMATEX format();
    static DSBUFFERDESC description(WAVEFORMATEX* format);
    // Takes buffer (a reference of its own) and clears it; it plays once begin tells when its
    // first frame is due. realTime: the device's clock follows real time. Null when the buffer
    // cannot be used.
    static std::unique_ptr<ZmMidiSoundVoice> start(IDirectSoundBuffer* buffer, bool realTime);

    ~ZmMidiSoundVoice() override;
    ZmMidiSoundVoice(const ZmMidiSoundVoice&) = delete;
    ZmMidiSoundVoice& operator=(const ZmMidiSoundVoice&) = delete;

    void begin(double seconds) override;
    void write(const int16_t* frames, size_t count) override;

private:
    ZmMidiSoundVoice(IDirectSoundBuffer* buffer, bool realTime) : buffer_(buffer), realTime_(realTime) {}
    // Copies bytes into the ring at offset (wrapping); silence when data is null.
    bool put(uint32_t offset, const void* data, uint32_t bytes);
    // Follows the play cursor since the last look, clearing what it passed.
    void follow();

    IDirectSoundBuffer* buffer_;
    bool realTime_;
    bool begun_ = false;
    // Frames placed after the buffer's first: a lead when the device takes no start time.
    uint64_t offset_ = 0;
    uint32_t lastPlay_ = 0;  // the play cursor at the last look, in bytes
    uint64_t played_ = 0;    // frames the cursor has passed
    uint64_t next_ = 0;      // the frame the next write brings
};
