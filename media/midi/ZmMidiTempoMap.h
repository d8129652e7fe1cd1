#pragma once
// The tempo changes of a MIDI file in tick order, each with its time from the start of the
// file, so that a tick count converts to playing time. It starts with the default tempo of
// 500000 microseconds per quarter note at tick 0, which a tempo of the file at tick 0
// replaces.
#include <cstddef>
#include <cstdint>
#include <vector>

class ZmMidiTempoMap {
public:
    struct Entry {
        uint32_t tempo;  // microseconds per quarter note
        int64_t tick;
        int64_t time;  // nanoseconds from the start of the file
    };

    static constexpr uint32_t kDefaultTempo = 500000;

    ZmMidiTempoMap();

    // After the last entry whose tick is not greater (equal ticks keep their order).
    void insertSorted(uint32_t tempo, int64_t tick);
    void computeTimes(uint16_t division);
    int64_t ticksToNanoseconds(int64_t ticks, uint16_t division) const;

    int count() const { return static_cast<int>(entries_.size()); }
    const Entry& entry(int index) const { return entries_[static_cast<size_t>(index)]; }

private:
    std::vector<Entry> entries_;
    bool defaultAtStart_ = true;
};
