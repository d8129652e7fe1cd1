#pragma once
// Turns a Standard MIDI File into the 12-byte events of the MIDI stream services, one
// buffer at a time: the tracks are read through 1024-byte windows and merged in tick order
// (equal ticks: lower track first), controller 7 is scaled by the gain, every tempo divided
// by the tempo scale, and each buffer holds about 60 ms of music. Used by one thread at a
// time.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ZmMidiStreamBuffer.h"
#include "ZmMidiStreamControls.h"

class ZmWin32MidiParser {
public:
    enum Result : int32_t {
        kOk = 0,
        kCorrupt = -101,
        kStuck = -102,
        kDone = -103,
        kBufferFull = -104,
        kMetaSkipped = -105,
    };

    explicit ZmWin32MidiParser(ZmMidiStreamControls* controls);
    ~ZmWin32MidiParser();
    ZmWin32MidiParser(const ZmWin32MidiParser&) = delete;
    ZmWin32MidiParser& operator=(const ZmWin32MidiParser&) = delete;

    // 1, or 0 (closed again) for a file that does not open or whose header or track chunks
    // are damaged.
    int open(const char* fileName);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // Fills buffer's data from its start offset up to its maximum length.
    int32_t convertToBuffer(bool reset, ZmMidiStreamBuffer* buffer);

    uint16_t getDivision() const { return division_; }
    uint32_t getCurrentTempo() const { return currentTempo_; }
    uint32_t getTicksPerBuffer() const { return ticksPerBuffer_; }

private:
    struct TrackReader {
        bool ended = false;
        uint32_t length = 0;
        uint32_t bufferLeft = 0;
        std::vector<uint8_t> buffer;
        uint32_t readPosition = 0;
        long dataOffset = 0;
        long nextRefill = 0;
        uint32_t fileLeft = 0;
        uint32_t nextTick = 0;
        uint8_t runningStatus = 0;
    };
    struct PendingEvent {
        uint32_t tick = 0;
        uint8_t shortData[4] = {};
        uint32_t length = 0;
        std::vector<uint8_t> longData;
        void clear() {
            tick = 0;
            shortData[0] = shortData[1] = shortData[2] = shortData[3] = 0;
            length = 0;
            longData.clear();
        }
    };

    bool refillTrackBuffer(TrackReader& track);
    bool readTrackByte(TrackReader& track, uint8_t& byte);
    bool readVariableLength(TrackReader& track, uint32_t& value);
    bool getTrackEvent(TrackReader& track, PendingEvent& event);
    int32_t addEventToStreamBuffer(PendingEvent& event, ZmMidiStreamBuffer* buffer);
    void writeEvent(ZmMidiStreamBuffer* buffer, uint32_t delta, uint32_t word);
    uint32_t scaledTempo(uint32_t tempo) const;

    ZmMidiStreamControls* controls_;
    std::FILE* file_ = nullptr;
    uint32_t fileSize_ = 0;
    uint16_t division_ = 0;
    uint16_t format_ = 0;
    uint32_t trackCount_ = 0;
    std::vector<TrackReader> tracks_;
    uint32_t currentTick_ = 0;
    uint32_t ticksPerBuffer_ = 0;
    uint32_t currentTempo_ = 0;
    bool done_ = false;
    bool stuck_ = false;
    bool pending_ = false;
    PendingEvent pendingEvent_;
};
