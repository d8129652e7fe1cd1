#pragma once
// Reads a whole Standard MIDI File once, to learn what the streaming converter cannot tell
// in advance: the playing time (through the tempo map) and the channels the file uses. A
// damaged file is refused whole rather than read as far as it goes: a data byte before any
// status, a number of more than four bytes, a division of 0 or in SMPTE frames, or a length
// that runs past its chunk or the file. Nothing is allocated beyond the file's own size.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "ZmMidiEventList.h"
#include "ZmMidiTempoMap.h"
#include "ZmResult.h"

class ZmWin32NewMidiParser {
public:
    ZmWin32NewMidiParser();
    ~ZmWin32NewMidiParser();
    ZmWin32NewMidiParser(const ZmWin32NewMidiParser&) = delete;
    ZmWin32NewMidiParser& operator=(const ZmWin32NewMidiParser&) = delete;

    // 1; 513 for a file that does not open or is refused; 515 out of memory.
    ZmResult load(const char* fileName);
    void close();
    void clear();

    // Null for an index at or past the track count.
    const ZmMidiEventList* getTrack(short index) const;
    short getTrackCount() const { return static_cast<short>(tracks_.size()); }
    uint16_t getDivision() const { return division_; }
    uint16_t getFormat() const { return format_; }
    const ZmMidiTempoMap& getTempoMap() const { return *tempoMap_; }
    bool channelUsed(int channel) const { return channelsUsed_[channel & 15] != 0; }
    // The largest last-event tick over the tracks; -1 without events.
    int64_t lastTick() const;

private:
    // Reading fails by throwing this; load turns it into 513.
    struct Refused {};

    short readHeader();
    void readTrack(ZmMidiEventList& list);
    void readChannelEvent(ZmMidiEventList& list, uint8_t byte, uint8_t& runningStatus, int64_t tick);
    void readMetaEvent(ZmMidiEventList& list, int64_t tick);
    void readSysexEvent(ZmMidiEventList& list, int64_t tick);
    bool findChunk(const char* id, bool scan);
    // False at the end of the file.
    bool nextByte(uint8_t& byte);
    // A byte of the current chunk; refused past the chunk or the file.
    uint8_t chunkByte();
    uint32_t readVariableLength();
    uint32_t readBigEndian(int bytes);
    bool fillBuffer();

    std::FILE* file_ = nullptr;
    long fileSize_ = 0;
    long fileOffset_ = 0;  // of the next byte
    std::vector<uint8_t> buffer_;
    long bufferPosition_ = 0;
    long bufferFill_ = 0;
    long chunkLeft_ = 0;
    std::vector<std::unique_ptr<ZmMidiEventList>> tracks_;
    uint32_t lastTempo_ = ZmMidiTempoMap::kDefaultTempo;
    std::unique_ptr<ZmMidiTempoMap> tempoMap_;
    uint16_t format_ = 0;
    uint16_t division_ = 120;
    uint8_t channelsUsed_[16] = {};
};
