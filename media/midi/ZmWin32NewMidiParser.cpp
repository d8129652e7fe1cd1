/*
 * Pulls the file through a 4000-byte window and sorts what it finds into one event list per track,
 * a tempo map shared by the tracks and a flag per channel. load drives it: the header first, then
 * a chunk search and a track read for each announced track, then the tempo map's times. The
 * readers share the window position, the file offset and the count of bytes left in the chunk,
 * which nextByte advances together. Bad data makes a reader throw Refused, on which load drops the
 * tracks and fails.
 */
#include "ZmWin32NewMidiParser.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr long kWindow = 4000;

// Total message length by status high nibble, status included.
int messageLength(uint8_t status) {
    // Masking with 7 drops the status bit: 0x93 gives index 1 and 3 bytes, 0xC5 index 4 and 2
    // bytes. The last entry is not reached, since readTrack keeps 0xF0 and above away from
    // readChannelEvent.
    static const int lengths[8] = {3, 3, 3, 3, 2, 2, 3, 0};
    return lengths[(status >> 4) & 7];
}

}  // namespace

ZmWin32NewMidiParser::ZmWin32NewMidiParser() : tempoMap_(std::make_unique<ZmMidiTempoMap>()) {}

ZmWin32NewMidiParser::~ZmWin32NewMidiParser() {
    close();
}

void ZmWin32NewMidiParser::close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    clear();
}

void ZmWin32NewMidiParser::clear() {
    // A fresh map rather than null, because getTempoMap dereferences the pointer unchecked. Track
    // pointers and map references handed out earlier are dead after this.
    tempoMap_ = std::make_unique<ZmMidiTempoMap>();
    buffer_.clear();
    buffer_.shrink_to_fit();
    tracks_.clear();
}

const ZmMidiEventList* ZmWin32NewMidiParser::getTrack(short index) const {
    if (index < 0 || index >= getTrackCount()) {
        return nullptr;
    }
    return tracks_[static_cast<size_t>(index)].get();
}

int64_t ZmWin32NewMidiParser::lastTick() const {
    int64_t last = -1;
    for (const auto& track : tracks_) {
        last = std::max(last, track->lastTick());
    }
    return last;
}

ZmResult ZmWin32NewMidiParser::load(const char* fileName) {
    close();
    if (!fileName) {
        return ZM_FAIL;
    }
    file_ = std::fopen(fileName, "rb");
    if (!file_) {
        return ZM_FAIL;
    }
    if (std::fseek(file_, 0, SEEK_END) != 0 || (fileSize_ = std::ftell(file_)) < 0 ||
        std::fseek(file_, 0, SEEK_SET) != 0) {
        close();
        return ZM_FAIL;
    }
    fileOffset_ = 0;
    bufferPosition_ = 0;
    bufferFill_ = 0;
    chunkLeft_ = 0;
    std::memset(channelsUsed_, 0, sizeof channelsUsed_);
    lastTempo_ = ZmMidiTempoMap::kDefaultTempo;
    try {
        buffer_.assign(kWindow, 0);
        short count = readHeader();
        // The count arrives as a signed short, so 0 and anything from 32768 up are refused
        // together.
        if (count < 1) {
            throw Refused{};
        }
        for (short i = 0; i < count; ++i) {
            auto list = std::make_unique<ZmMidiEventList>();
            bool found = findChunk("MTrk", true);
            if (found) {
                readTrack(*list);
            }
            // The list is stored even when no chunk was found: a header announcing three tracks
            // over two chunks gives three lists, the last one empty.
            tracks_.push_back(std::move(list));
            if (!found) {
                // Every later track would be empty too.
                break;
            }
        }
    } catch (const Refused&) {
        close();
        return ZM_FAIL;
    } catch (const std::bad_alloc&) {
        close();
        return ZM_OUT_OF_MEMORY;
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    // Has to wait for the last track, because each track may add tempo changes to the shared map.
    tempoMap_->computeTimes(division_);
    std::fclose(file_);
    file_ = nullptr;
    return ZM_OK;
}

bool ZmWin32NewMidiParser::fillBuffer() {
    size_t count = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    bufferPosition_ = 0;
    bufferFill_ = static_cast<long>(count);
    return count > 0;
}

bool ZmWin32NewMidiParser::nextByte(uint8_t& byte) {
    if (bufferPosition_ >= bufferFill_ && !fillBuffer()) {
        return false;
    }
    byte = buffer_[static_cast<size_t>(bufferPosition_++)];
    ++fileOffset_;
    // The count is 0 while chunk ids, lengths and header fields are read, so those bytes are
    // charged to no chunk and it cannot go negative.
    if (chunkLeft_ > 0) {
        --chunkLeft_;
    }
    return true;
}

uint8_t ZmWin32NewMidiParser::chunkByte() {
    uint8_t byte = 0;
    // The limit is tested before the read, so an event cut short cannot eat into the next chunk.
    if (chunkLeft_ <= 0 || !nextByte(byte)) {
        throw Refused{};
    }
    return byte;
}

uint32_t ZmWin32NewMidiParser::readVariableLength() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = chunkByte();
        // Seven bits per byte, highest first, with the top bit meaning that more follows: 0x81
        // 0x48 gives 1 * 128 + 72 = 200.
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) {
            return value;
        }
    }
    throw Refused{};
}

uint32_t ZmWin32NewMidiParser::readBigEndian(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        uint8_t byte = 0;
        if (!nextByte(byte)) {
            throw Refused{};
        }
        value = value << 8 | byte;
    }
    return value;
}

bool ZmWin32NewMidiParser::findChunk(const char* id, bool scan) {
    uint8_t byte = 0;
    if (scan) {
        do {
            if (!nextByte(byte)) {
                return false;
            }
        } while (byte != static_cast<uint8_t>(id[0]));
    } else if (!nextByte(byte) || byte != static_cast<uint8_t>(id[0])) {
        return false;
    }
    for (int i = 1; i < 4; ++i) {
        if (!nextByte(byte) || byte != static_cast<uint8_t>(id[i])) {
            return false;
        }
    }
    return true;
}

short ZmWin32NewMidiParser::readHeader() {
    if (!findChunk("MThd", false)) {
        throw Refused{};
    }
    uint32_t length = readBigEndian(4);
    if (length < 6 || length > static_cast<uint32_t>(fileSize_ - fileOffset_)) {
        throw Refused{};
    }
    format_ = static_cast<uint16_t>(readBigEndian(2));
    auto count = static_cast<uint16_t>(readBigEndian(2));
    division_ = static_cast<uint16_t>(readBigEndian(2));
    if (division_ == 0 || (division_ & 0x8000)) {
        throw Refused{};
    }
    // A longer header is legal; with a length of 8, two bytes are skipped so that the track search
    // starts right behind it.
    for (uint32_t i = 6; i < length; ++i) {
        readBigEndian(1);
    }
    return static_cast<short>(count);
}

void ZmWin32NewMidiParser::readTrack(ZmMidiEventList& list) {
    uint32_t length = readBigEndian(4);
    if (length > static_cast<uint32_t>(fileSize_ - fileOffset_)) {
        throw Refused{};
    }
    // Set only after the length field is read, so that its own four bytes do not count.
    chunkLeft_ = static_cast<long>(length);
    int64_t tick = 0;
    // Starts empty in each track, so a status never carries over from the track before. Meta and
    // sysex events leave it unchanged.
    uint8_t runningStatus = 0;
    while (chunkLeft_ > 0) {
        tick += readVariableLength();
        uint8_t byte = chunkByte();
        if (byte == 0xFF) {
            readMetaEvent(list, tick);
        } else if (byte == 0xF0 || byte == 0xF7) {
            readSysexEvent(list, tick);
        } else if (byte >= 0xF0) {
            // System common and real-time bytes carry nothing here.
        } else {
            readChannelEvent(list, byte, runningStatus, tick);
        }
    }
}

void ZmWin32NewMidiParser::readChannelEvent(ZmMidiEventList& list, uint8_t byte,
                                            uint8_t& runningStatus, int64_t tick) {
    uint8_t data[4] = {};
    int filled = 0;
    if (byte & 0x80) {
        runningStatus = byte;
        data[filled++] = byte;
    } else {
        if (!runningStatus) {
            throw Refused{};
        }
        // The byte already read is the first data byte here. Under 0x90 one more is fetched to
        // make 3; under 0xC0 the message is already complete at 2.
        data[filled++] = runningStatus;
        data[filled++] = byte;
    }
    int length = messageLength(runningStatus);
    while (filled < length) {
        data[filled++] = chunkByte();
    }
    channelsUsed_[runningStatus & 0x0F] = 1;
    list.insertSorted(std::make_unique<ZmMidiChannelEvent>(tick, data));
}

void ZmWin32NewMidiParser::readMetaEvent(ZmMidiEventList& list, int64_t tick) {
    uint8_t type = chunkByte();
    uint32_t length = readVariableLength();
    // Checked before the vector is sized, since a damaged length could ask for up to 268435455
    // bytes.
    if (length > static_cast<uint32_t>(chunkLeft_)) {
        throw Refused{};
    }
    std::vector<uint8_t> data(length);
    for (uint32_t i = 0; i < length; ++i) {
        data[i] = chunkByte();
    }
    if (type == 0x51 && length >= 3) {
        uint32_t tempo = static_cast<uint32_t>(data[0]) << 16 | data[1] << 8 | data[2];
        // A tempo of 0 stays out of the map, though its event still enters the list. The bytes 07
        // A1 20 give 500000 microseconds per quarter note.
        if (tempo != 0) {
            lastTempo_ = tempo;
            tempoMap_->insertSorted(tempo, tick);
        }
    }
    list.insertSorted(std::make_unique<ZmMidiMetaEvent>(tick, type, std::move(data)));
}

void ZmWin32NewMidiParser::readSysexEvent(ZmMidiEventList& list, int64_t tick) {
    uint32_t length = readVariableLength();
    if (length > static_cast<uint32_t>(chunkLeft_)) {
        throw Refused{};
    }
    for (uint32_t i = 0; i < length; ++i) {
        chunkByte();
    }
    // The content is dropped but the tick is kept, so a sysex event at the end of a track still
    // counts in lastTick.
    list.insertSorted(std::make_unique<ZmMidiFileEvent>(tick));
}
