/*
 * Places a stream of frames in a looping sound buffer used as a ring. start clears the ring, begin
 * sets it playing once, and each write first lets follow catch up with the play cursor and then
 * copies the frames that still have a place. Positions are running 64-bit frame counts, reduced to
 * byte offsets only when the ring is touched.
 */
#include "ZmMidiSoundVoice.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFrameBytes = ZmiPcmOutput::kChannels * sizeof(int16_t);
constexpr uint32_t kRingBytes = ZmMidiSoundVoice::kRingFrames * kFrameBytes;

}  // namespace

WAVEFORMATEX ZmMidiSoundVoice::format() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kChannels;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kFrameBytes;
    format.nAvgBytesPerSec = kRate * kFrameBytes;
    return format;
}

DSBUFFERDESC ZmMidiSoundVoice::description(WAVEFORMATEX* format) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = kRingBytes;
    // Only the pointer is stored, so the format must live until the buffer has been created from
    // this description.
    desc.lpwfxFormat = format;
    return desc;
}

std::unique_ptr<ZmMidiSoundVoice> ZmMidiSoundVoice::start(IDirectSoundBuffer* buffer, bool realTime) {
    if (!buffer) {
        return nullptr;
    }
    // The destructor gives this reference back, also when a failure below drops the new voice.
    buffer->AddRef();
    std::unique_ptr<ZmMidiSoundVoice> voice(new ZmMidiSoundVoice(buffer, realTime));
    if (!voice->put(0, nullptr, kRingBytes) || FAILED(buffer->SetCurrentPosition(0))) {
        return nullptr;
    }
    return voice;
}

ZmMidiSoundVoice::~ZmMidiSoundVoice() {
    // Stopped first, because another holder's reference could keep the buffer alive and looping.
    buffer_->Stop();
    buffer_->Release();
}

void ZmMidiSoundVoice::begin(double seconds) {
    if (begun_) {
        return;
    }
    begun_ = true;
    const double at = seconds + (realTime_ ? static_cast<double>(kLeadFrames) / kRate : 0.0);
    void* timed = nullptr;
    if (SUCCEEDED(buffer_->QueryInterface(IID_IZdsBuffer, &timed)) && timed) {
        static_cast<IZdsBuffer*>(timed)->PlayAt(at, DSBPLAY_LOOPING);
        static_cast<IZdsBuffer*>(timed)->Release();
        return;
    }
    // A device without start times plays now: the frames keep a lead from the cursor.
    offset_ = kLeadFrames;
    buffer_->Play(0, 0, DSBPLAY_LOOPING);
}

bool ZmMidiSoundVoice::put(uint32_t offset, const void* data, uint32_t bytes) {
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    // Lock returns two pieces when the range runs past the end of the ring; otherwise second is
    // null.
    if (FAILED(buffer_->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0))) {
        return false;
    }
    if (data) {
        std::memcpy(first, data, firstBytes);
        if (second) {
            std::memcpy(second, static_cast<const uint8_t*>(data) + firstBytes, secondBytes);
        }
    } else {
        std::memset(first, 0, firstBytes);
        if (second) {
            std::memset(second, 0, secondBytes);
        }
    }
    return SUCCEEDED(buffer_->Unlock(first, firstBytes, second, secondBytes));
}

void ZmMidiSoundVoice::follow() {
    DWORD play = 0;
    if (FAILED(buffer_->GetCurrentPosition(&play, nullptr))) {
        return;
    }
    // Adding the ring size keeps the unsigned difference from wrapping below zero. In a ring of
    // 1000 bytes, going from 900 to 100 gives (100 + 1000 - 900) % 1000 = 200.
    const uint32_t moved = (play + kRingBytes - lastPlay_) % kRingBytes;
    // What was just played is cleared, so that a writer that stops leaves silence behind.
    if (moved > 0) {
        put(lastPlay_, nullptr, moved);
    }
    lastPlay_ = play;
    played_ += moved / kFrameBytes;
}

void ZmMidiSoundVoice::write(const int16_t* frames, size_t count) {
    if (!begun_) {
        return;
    }
    follow();
    uint64_t first = next_ + offset_;
    // Advances by the full count even if frames are dropped below, so later frames keep their own
    // times.
    next_ += count;
    const uint64_t end = first + count;
    // Frames whose place has played are late and dropped; beyond a ring ahead of the cursor
    // (a device that stopped mixing) there is no room.
    const uint64_t from = std::max(first, played_);
    const uint64_t to = std::min<uint64_t>(end, played_ + kRingFrames - 1);
    if (from >= to) {
        return;
    }
    // Skips the late frames in the input: with first 900 and played_ 1000, copying starts 100
    // frames in.
    auto* bytes = reinterpret_cast<const uint8_t*>(frames) + (from - first) * kFrameBytes;
    put(static_cast<uint32_t>(from % kRingFrames) * kFrameBytes, bytes, static_cast<uint32_t>((to - from) * kFrameBytes));
}
