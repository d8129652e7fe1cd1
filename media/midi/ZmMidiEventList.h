#pragma once
// The events of one track of a MIDI file, in tick order.
#include <cstdint>
#include <memory>
#include <vector>

class ZmMidiFileEvent {
public:
    explicit ZmMidiFileEvent(int64_t tick) : tick(tick) {}
    virtual ~ZmMidiFileEvent();
    int64_t tick;
};

// A channel message: status and up to two data bytes.
class ZmMidiChannelEvent : public ZmMidiFileEvent {
public:
    ZmMidiChannelEvent(int64_t tick, const uint8_t (&bytes)[4]) : ZmMidiFileEvent(tick) {
        for (int i = 0; i < 4; ++i) {
            data[i] = bytes[i];
        }
    }
    uint8_t data[4];
};

class ZmMidiMetaEvent : public ZmMidiFileEvent {
public:
    ZmMidiMetaEvent(int64_t tick, uint8_t type, std::vector<uint8_t> data)
        : ZmMidiFileEvent(tick), type(type), data(std::move(data)) {}
    uint8_t type;
    std::vector<uint8_t> data;
};

class ZmMidiEventList {
public:
    // After the last event whose tick is not greater (equal ticks keep their order).
    void insertSorted(std::unique_ptr<ZmMidiFileEvent> event);
    // The tick of the last event, -1 when empty.
    int64_t lastTick() const;
    int count() const { return static_cast<int>(events_.size()); }
    const ZmMidiFileEvent* event(int index) const { return events_[static_cast<size_t>(index)].get(); }

private:
    std::vector<std::unique_ptr<ZmMidiFileEvent>> events_;
};
