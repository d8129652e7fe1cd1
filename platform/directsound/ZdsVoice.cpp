/*
 * Resamples one playing voice into a shared stereo sum, and maps the large memory blocks that go
 * with it. mixInto() works out the gains once per call, then steps through the source by a whole
 * frame and a fractional phase, interpolating between neighbouring frames. Position and playing
 * state stay in the voice, so the next call continues where this one ended.
 */
#include "ZdsVoice.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ZdsPanner.h"

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Rounds up to whole 2 MB pages; the mask works because the page size is a power of two. One byte
// becomes 2 MB, and 2 MB stays as it is.
size_t hugePages(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// One sample as a 16-bit value: 8-bit data is unsigned around 128.
inline float sampleAt(const uint8_t* bytes, bool sixteen) {
    if (sixteen) {
        int16_t value;
        // Copied bytewise so that the read needs no alignment.
        std::memcpy(&value, bytes, 2);
        return value;
    }
    // Scales to the 16-bit range: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    return static_cast<float>((static_cast<int>(*bytes) - 128) * 256);
}

// lround for the mix's range (well inside ±2^31): rounded half away from zero, without a
// library call, so that the compiler can keep it in registers.
inline int32_t roundToInt(float value) {
    // The cast cuts towards zero, and the remainder decides the last step: -2.5 gives -2 and -0.5,
    // so -3.
    const int32_t whole = static_cast<int32_t>(value);
    const float rest = value - static_cast<float>(whole);
    return whole + (rest >= 0.5f) - (rest <= -0.5f);
}

}  // namespace

void* zdsMapLarge(size_t bytes) {
    const size_t size = hugePages(bytes);
    // Mapped a page larger than needed, then trimmed to start on a 2 MB boundary.
    void* const mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t end = aligned + size;
    const uintptr_t mappedEnd = start + size + kHugePage;
    if (mappedEnd > end) munmap(reinterpret_cast<void*>(end), mappedEnd - end);
    void* const at = reinterpret_cast<void*>(aligned);
    madvise(at, size, MADV_HUGEPAGE);  // only advice: 4 KB pages serve as well
    return at;
}

// Needs the byte count given to zdsMapLarge, so that both round to the same size.
void zdsUnmapLarge(void* at, size_t bytes) { munmap(at, hugePages(bytes)); }

uint32_t ZdsVoice::writeCursor() const {
    if (!playing) return playCursor();
    // The write cursor leads by a hundredth of a second, rounded up: 221 frames at 22050 Hz. It
    // wraps at the buffer's end.
    uint32_t lead = (frequency + 99) / 100;
    uint32_t total = frames();
    return total ? (frame + lead) % total * format.nBlockAlign : 0;
}

void ZdsVoice::mixInto(int32_t* sum, size_t count, const ZdsListener3D& listener) {
    const uint32_t total = frames();
    // A voice whose data is held adds nothing and keeps its position.
    if (!playing || total == 0 || data->held > 0) return;
    const bool sixteen = format.wBitsPerSample == 16;
    const bool stereo = format.nChannels == 2;
    const size_t sampleBytes = sixteen ? 2 : 1;
    const float level = ZdsPanner::volumeGain(volume);
    const bool spatialised = (flags & DSBCAPS_CTRL3D) && spatial.current.mode != DS3DMODE_DISABLE;
    ZdsGains gains = spatialised ? ZdsPanner::spatialGains(listener, spatial.current) : ZdsPanner::panGains(pan);
    if (spatialised && (flags & DSBCAPS_CTRLPAN)) {
        ZdsGains panned = ZdsPanner::panGains(pan);
        gains.left *= panned.left;
        gains.right *= panned.right;
    }
    const float left = gains.left * level;
    const float right = gains.right * level;
    const uint8_t* base = data->data();
    const uint32_t block = format.nBlockAlign;

    for (size_t i = 0; i < count; ++i) {
        // The last frame blends into the first when looping, and into itself otherwise, so nothing
        // is read past the end.
        const uint32_t next = frame + 1 < total ? frame + 1 : (looping ? 0 : frame);
        // phase counts in units of 1/kOutputRate of a source frame, so t is the fraction between
        // the two frames.
        const float t = static_cast<float>(phase) / kOutputRate;
        const uint8_t* a = base + static_cast<size_t>(frame) * block;
        const uint8_t* b = base + static_cast<size_t>(next) * block;
        float l = sampleAt(a, sixteen);
        l += (sampleAt(b, sixteen) - l) * t;
        float r = l;
        if (stereo) {
            r = sampleAt(a + sampleBytes, sixteen);
            r += (sampleAt(b + sampleBytes, sixteen) - r) * t;
            // A 3D source is heard from one point, so stereo data is averaged before the side
            // gains apply.
            if (spatialised) l = r = (l + r) * 0.5f;
        }
        sum[2 * i] += roundToInt(l * left);
        sum[2 * i + 1] += roundToInt(r * right);

        phase += frequency;
        // A loop, since a frequency above kOutputRate can pass several frames per output frame; at
        // half that rate, every second output frame advances one.
        while (phase >= kOutputRate) {
            phase -= kOutputRate;
            if (++frame >= total) {
                if (!looping) {
                    // A one-shot voice rewinds and stops here, leaving the rest of sum as it was.
                    playing = false;
                    frame = 0;
                    phase = 0;
                    return;
                }
                frame = 0;
            }
        }
    }
}
