#include "ZmMidiSoundVoice.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFrameBytes = ZmiPcmOutput::kChannels * sizeof(int16_t);
constexpr uint32_t kRingBytes = ZmMidiSoundVoice::kRingFrames * kFrameBytes;
constexpr uint32_t kLeadBytes = ZmMidiSoundVoice::kLeadFrames * kFrameBytes;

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
    desc.lpwfxFormat = format;
    return desc;
}

std::unique_ptr<ZmMidiSoundVoice> ZmMidiSoundVoice::start(IDirectSoundBuffer* buffer) {
    if (!buffer) {
        return nullptr;
    }
    buffer->AddRef();
    std::unique_ptr<ZmMidiSoundVoice> voice(new ZmMidiSoundVoice(buffer));
    DWORD play = 0;
    if (!voice->put(0, nullptr, kRingBytes) || FAILED(buffer->SetCurrentPosition(0)) ||
        FAILED(buffer->Play(0, 0, DSBPLAY_LOOPING)) || FAILED(buffer->GetCurrentPosition(&play, nullptr))) {
        return nullptr;
    }
    voice->lastPlay_ = play;
    voice->next_ = (play + kLeadBytes) % kRingBytes;
    voice->ahead_ = kLeadBytes;
    return voice;
}

ZmMidiSoundVoice::~ZmMidiSoundVoice() {
    buffer_->Stop();
    buffer_->Release();
}

bool ZmMidiSoundVoice::put(uint32_t offset, const void* data, uint32_t bytes) {
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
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

void ZmMidiSoundVoice::write(const int16_t* frames, size_t count) {
    DWORD play = 0;
    if (FAILED(buffer_->GetCurrentPosition(&play, nullptr))) {
        return;
    }
    uint32_t played = (play + kRingBytes - lastPlay_) % kRingBytes;
    // What was just played is cleared, so that a writer that stops leaves silence behind.
    if (played > 0) {
        put(lastPlay_, nullptr, played);
    }
    lastPlay_ = play;
    if (played > ahead_) {
        next_ = (play + kLeadBytes) % kRingBytes;
        ahead_ = kLeadBytes;
    } else {
        ahead_ -= played;
    }
    auto* bytes = reinterpret_cast<const uint8_t*>(frames);
    auto left = static_cast<uint64_t>(count) * kFrameBytes;
    while (left > 0) {
        // Never closer to the cursor from behind than one lead: the rest waits for a
        // device that plays again, or is dropped.
        uint32_t room = kRingBytes - kLeadBytes > ahead_ ? kRingBytes - kLeadBytes - ahead_ : 0;
        auto chunk = static_cast<uint32_t>(std::min<uint64_t>(left, room));
        if (chunk == 0 || !put(next_, bytes, chunk)) {
            return;
        }
        next_ = (next_ + chunk) % kRingBytes;
        ahead_ += chunk;
        bytes += chunk;
        left -= chunk;
    }
}
