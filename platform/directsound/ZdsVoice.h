#pragma once
// The playing state of one secondary sound buffer: its sound data (shared with its
// duplicates), format, controls, cursor and 3D settings. The device mixes it into the
// output; everything here is guarded by the device's mutex.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "ZdsVoiceParameters.h"

// Large sound buffers (a megabyte and more) are mapped in 2 MB pages: a buffer that a whole
// file is read into then costs a page fault every 2 MB rather than every 4 KB, at the price
// of the rest of its last 2 MB. Null when the mapping fails.
void* zdsMapLarge(size_t bytes);
void zdsUnmapLarge(void* at, size_t bytes);
constexpr size_t kZdsLargeBytes = size_t{1} << 20;

// Sound bytes that start as zeros without being written: a new buffer of minutes of sound
// is silent at once, and its pages are touched only when its samples are written.
template <class T>
struct ZdsZeroedAllocator {
    using value_type = T;
    ZdsZeroedAllocator() = default;
    template <class U>
    ZdsZeroedAllocator(const ZdsZeroedAllocator<U>&) {}
    T* allocate(size_t n) {
        void* const p = n * sizeof(T) >= kZdsLargeBytes ? zdsMapLarge(n * sizeof(T)) : std::calloc(n, sizeof(T));
        if (p) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) >= kZdsLargeBytes)
            zdsUnmapLarge(p, n * sizeof(T));
        else
            std::free(p);
    }
    // Made without a value, an element keeps the zero calloc gave it.
    template <class U>
    void construct(U*) {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const ZdsZeroedAllocator&, const ZdsZeroedAllocator&) { return true; }
};
// A buffer's sound, shared with its duplicates. Lock hands out these bytes themselves while
// no voice that shares them is playing; until the last such region is unlocked, held counts
// it and the mixer reads none of them.
struct ZdsSoundBytes : std::vector<uint8_t, ZdsZeroedAllocator<uint8_t>> {
    using std::vector<uint8_t, ZdsZeroedAllocator<uint8_t>>::vector;
    int held = 0;
};

struct ZdsVoice {
    static constexpr uint32_t kOutputRate = 44100;

    std::shared_ptr<ZdsSoundBytes> data;
    WAVEFORMATEX format{};
    DWORD flags = 0;
    LONG volume = DSBVOLUME_MAX;
    LONG pan = DSBPAN_CENTER;
    DWORD frequency = 0;  // samples per second now playing
    bool playing = false;
    bool looping = false;
    // The play cursor in sample frames, and how far towards the next one in 1/44100ths.
    uint32_t frame = 0;
    uint32_t phase = 0;
    // Device clock times at which a playing voice starts sounding and stops; none when
    // infinite (a start of minus infinity is now).
    double startAt = -HUGE_VAL;
    double stopAt = HUGE_VAL;
    ZdsDeferred<ZdsBuffer3D> spatial;

    uint32_t frames() const { return static_cast<uint32_t>(data->size() / format.nBlockAlign); }
    uint32_t playCursor() const { return frame * format.nBlockAlign; }
    // Ahead of the play cursor by about 10 ms of sound while playing.
    uint32_t writeCursor() const;

    // Adds count output frames (stereo, interleaved) of this voice to sum and moves the
    // cursor by frequency × count / 44100 sample frames: wrapping when looping, stopping at
    // the end otherwise. A voice whose bytes are held waits where it is.
    void mixInto(int32_t* sum, size_t count, const ZdsListener3D& listener);
};
