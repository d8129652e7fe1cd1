/*
 * Reads the tracks of a MIDI file side by side and writes their events, merged by tick, into
 * stream buffers. open checks the chunks and reads each track's first delta time; convertToBuffer
 * then repeatedly takes the track with the lowest next tick, has getTrackEvent decode one event
 * and addEventToStreamBuffer write it. An event that does not fit waits in pendingEvent_ and opens
 * the next buffer. The reset flag does not rewind the tracks, so playing from the beginning again
 * takes a new open.
 */
#include "ZmWin32MidiParser.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kWindow = 1024;
constexpr uint32_t kEventSize = 12;
constexpr uint32_t kMaxTempo = 0xFFFFFF;

// Puts the first byte highest: 07 A1 20 gives 0x07A120 = 500000. More than 4 bytes would not fit
// the result.
uint32_t bigEndian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

}  // namespace

ZmWin32MidiParser::ZmWin32MidiParser(ZmMidiStreamControls* controls) : controls_(controls) {}

ZmWin32MidiParser::~ZmWin32MidiParser() {
    close();
}

void ZmWin32MidiParser::close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    tracks_.clear();
    tracks_.shrink_to_fit();
    trackCount_ = 0;
    pendingEvent_.clear();
    pending_ = false;
}

int ZmWin32MidiParser::open(const char* fileName) {
    close();
    currentTick_ = 0;
    ticksPerBuffer_ = 0;
    currentTempo_ = 0;
    done_ = stuck_ = pending_ = false;
    if (!fileName || !(file_ = std::fopen(fileName, "rb"))) {
        return 0;
    }
    auto fail = [this] {
        close();
        return 0;
    };
    long size = 0;
    if (std::fseek(file_, 0, SEEK_END) != 0 || (size = std::ftell(file_)) < 0 ||
        std::fseek(file_, 0, SEEK_SET) != 0 || size > 0x7FFFFFFF) {
        return fail();
    }
    fileSize_ = static_cast<uint32_t>(size);
    uint8_t header[14];
    if (std::fread(header, 1, 14, file_) != 14 || std::memcmp(header, "MThd", 4) != 0) {
        return fail();
    }
    uint32_t headerLength = bigEndian(header + 4, 4);
    // The 14 bytes just read mean that fileSize_ - 8 cannot wrap. A header longer than 6 is
    // accepted, and its extra bytes are skipped by position below.
    if (headerLength < 6 || headerLength > fileSize_ - 8) {
        return fail();
    }
    format_ = static_cast<uint16_t>(bigEndian(header + 8, 2));
    trackCount_ = bigEndian(header + 10, 2);
    division_ = static_cast<uint16_t>(bigEndian(header + 12, 2));
    // The top bit marks a division in SMPTE frames instead of ticks per quarter note, which the
    // tempo arithmetic here cannot use.
    if (division_ == 0 || (division_ & 0x8000)) {
        return fail();
    }
    long position = 8 + static_cast<long>(headerLength);
    // Every track needs at least its chunk header: a count the file cannot hold is refused
    // before anything is allocated for it.
    if (trackCount_ == 0 || static_cast<uint64_t>(trackCount_) * 8 > fileSize_ - static_cast<uint64_t>(position)) {
        return fail();
    }
    try {
        tracks_.resize(trackCount_);
        for (TrackReader& track : tracks_) {
            uint8_t chunk[8];
            if (std::fseek(file_, position, SEEK_SET) != 0 || std::fread(chunk, 1, 8, file_) != 8 ||
                std::memcmp(chunk, "MTrk", 4) != 0) {
                return fail();
            }
            track.length = bigEndian(chunk + 4, 4);
            track.dataOffset = position + 8;
            if (track.length > fileSize_ - static_cast<uint32_t>(track.dataOffset)) {
                return fail();
            }
            track.buffer.assign(kWindow, 0);
            uint32_t first = std::min(track.length, kWindow);
            if (first > 0 && std::fread(track.buffer.data(), 1, first, file_) != first) {
                return fail();
            }
            track.bufferLeft = first;
            track.fileLeft = track.length - first;
            track.nextRefill = track.dataOffset + first;
            // An empty track has ended at once. For the others the first delta time is read here,
            // so nextTick holds the tick of the next undecoded event, which convertToBuffer
            // compares between tracks.
            if (track.length == 0) {
                track.ended = true;
            } else if (!readVariableLength(track, track.nextTick)) {
                return fail();
            }
            position = track.dataOffset + static_cast<long>(track.length);
        }
    } catch (const std::bad_alloc&) {
        return fail();
    }
    return 1;
}

// Called once the window is used up, as it overwrites it from the front. The tracks share one file
// position, so a refill seeks to the track's own place first.
bool ZmWin32MidiParser::refillTrackBuffer(TrackReader& track) {
    if (track.fileLeft == 0 || !file_) {
        return false;
    }
    uint32_t count = std::min(track.fileLeft, kWindow);
    if (std::fseek(file_, track.nextRefill, SEEK_SET) != 0 ||
        std::fread(track.buffer.data(), 1, count, file_) != count) {
        return false;
    }
    track.readPosition = 0;
    track.bufferLeft = count;
    track.fileLeft -= count;
    track.nextRefill += static_cast<long>(count);
    return true;
}

bool ZmWin32MidiParser::readTrackByte(TrackReader& track, uint8_t& byte) {
    if (track.bufferLeft == 0 && !refillTrackBuffer(track)) {
        return false;
    }
    byte = track.buffer[track.readPosition++];
    --track.bufferLeft;
    return true;
}

// Takes 7 bits from each byte, high bits first, until one has its top bit clear: 81 48 gives 1 *
// 128 + 72 = 200. Four bytes without such an end fail, so a value stays below 2^28.
bool ZmWin32MidiParser::readVariableLength(TrackReader& track, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        if (!readTrackByte(track, byte)) {
            return false;
        }
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) {
            return true;
        }
    }
    return false;
}

// Decodes the event at the read position, then the delta time behind it, leaving nextTick ready
// for the next merge. False means the track is damaged or used up; damage also sets ended.
bool ZmWin32MidiParser::getTrackEvent(TrackReader& track, PendingEvent& event) {
    event.clear();
    if (track.ended || (track.bufferLeft == 0 && track.fileLeft == 0)) {
        return false;
    }
    auto broken = [&track] {
        track.ended = true;
        return false;
    };
    uint8_t byte = 0;
    if (!readTrackByte(track, byte)) {
        return broken();
    }
    // A data byte in the status position repeats the track's last channel status: after 90 3C 64,
    // the bytes 40 64 are read as 90 40 64.
    if (byte < 0x80) {
        if (!track.runningStatus) {
            return broken();
        }
        event.shortData[0] = track.runningStatus;
        event.shortData[1] = byte;
        event.length = 2;
        uint8_t kind = track.runningStatus & 0xF0;
        if (kind != 0xC0 && kind != 0xD0) {
            if (!readTrackByte(track, event.shortData[2])) {
                return broken();
            }
            event.length = 3;
        }
    } else if (byte < 0xF0) {
        track.runningStatus = byte;
        event.shortData[0] = byte;
        // Program change and channel pressure carry one data byte, the other channel messages two.
        // What is left of the track, in the window and in the file, must cover them.
        uint32_t dataBytes = (byte & 0xF0) == 0xC0 || (byte & 0xF0) == 0xD0 ? 1 : 2;
        if (track.bufferLeft + track.fileLeft < dataBytes) {
            return broken();
        }
        for (uint32_t i = 0; i < dataBytes; ++i) {
            readTrackByte(track, event.shortData[1 + i]);
        }
        event.length = 1 + dataBytes;
    } else if (byte == 0xF0 || byte == 0xF7 || byte == 0xFF) {
        event.shortData[0] = byte;
        if (byte == 0xFF && !readTrackByte(track, event.shortData[1])) {
            return broken();
        }
        uint32_t length = 0;
        // The length is checked before the resize, so a false one cannot ask for more memory than
        // the track has bytes.
        if (!readVariableLength(track, length) || length > track.bufferLeft + track.fileLeft) {
            return broken();
        }
        event.length = length;
        event.longData.resize(length);
        for (uint32_t i = 0; i < length; ++i) {
            readTrackByte(track, event.longData[i]);
        }
        if (byte == 0xFF && event.shortData[1] == 0x2F) {
            track.ended = true;
        }
    } else {
        return broken();
    }
    event.tick = track.nextTick;
    if (track.ended) {
        return true;
    }
    if (track.bufferLeft == 0 && track.fileLeft == 0) {
        // The chunk ends right after this event, without an end-of-track event.
        track.ended = true;
        return true;
    }
    uint32_t delta = 0;
    if (!readVariableLength(track, delta)) {
        return broken();
    }
    track.nextTick += delta;
    return true;
}

// Scale 2 turns 500000 into 250000 microseconds per quarter note, twice as fast. Scale 0 leaves
// the tempo as it is, since the player pauses the stream for it. The result is held to 1 through
// 0xFFFFFF because a tempo event has 24 bits for it.
uint32_t ZmWin32MidiParser::scaledTempo(uint32_t tempo) const {
    float scale = controls_ ? controls_->tempoScale.load() : 1.0f;
    double scaled = scale > 0.0f ? tempo / static_cast<double>(scale) : tempo;
    if (scaled > kMaxTempo) {
        return kMaxTempo;
    }
    return scaled < 1.0 ? 1u : static_cast<uint32_t>(scaled);
}

// Lays out delta time, stream id 0 and event word as the stream services expect. The caller must
// have checked that 12 bytes are left.
void ZmWin32MidiParser::writeEvent(ZmMidiStreamBuffer* buffer, uint32_t delta, uint32_t word) {
    uint32_t words[3] = {delta, 0, word};
    std::memcpy(buffer->header.lpData + buffer->startOffset + buffer->bytesRecorded, words, kEventSize);
    buffer->bytesRecorded += kEventSize;
}

int32_t ZmWin32MidiParser::addEventToStreamBuffer(PendingEvent& event, ZmMidiStreamBuffer* buffer) {
    if (buffer->bytesRecorded == 0) {
        buffer->startTick = currentTick_;
    }
    // Compares the last written tick, not this event's. The first event to find the time used up
    // is still written and sets timeIsUp; the next one ends the buffer. With ticksPerBuffer_ 57
    // and events 48 ticks apart from 0, the one at 144 goes in and the one at 192 waits.
    if (currentTick_ - buffer->startTick > ticksPerBuffer_ && currentTick_ > buffer->startTick) {
        if (!buffer->timeIsUp) {
            buffer->timeIsUp = true;
        } else {
            buffer->timeIsUp = false;
            return kBufferFull;
        }
    }
    uint32_t delta = event.tick - currentTick_;
    auto left = [buffer] { return buffer->maxLength - buffer->startOffset - buffer->bytesRecorded; };
    // exchange takes the request and clears it in one step, so one made right after it is not
    // lost.
    if (controls_ && controls_->tempoChange.exchange(false)) {
        if (left() < kEventSize) {
            // Kept for the next buffer, which starts with it.
            controls_->tempoChange = true;
            return kBufferFull;
        }
        if (currentTempo_ != 0) {
            writeEvent(buffer, 0, static_cast<uint32_t>(MEVT_TEMPO) << 24 | scaledTempo(currentTempo_));
        }
    }
    uint8_t status = event.shortData[0];
    if (status < 0xF0) {
        if (left() < kEventSize) {
            return kBufferFull;
        }
        uint32_t data1 = event.shortData[1];
        uint32_t data2 = event.shortData[2];
        if ((status & 0xF0) == 0xB0 && data1 == 7 && controls_) {
            // The unscaled volume is kept for the player, which multiplies it again when the gain
            // changes; the buffer gets the scaled one, 100 at gain 0.5 giving 50.
            controls_->channelVolumes[status & 0x0F] = data2;
            data2 = static_cast<uint32_t>(data2 * controls_->gain.load());
        }
        writeEvent(buffer, delta, status | data1 << 8 | data2 << 16);
        currentTick_ = event.tick;
        return kOk;
    }
    // System exclusive data is dropped. currentTick_ stays, here and for skipped meta events, so
    // the next written event's delta covers the gap: last written at 0, skipped at 100, next at
    // 240 gives 240.
    if (status == 0xF0 || status == 0xF7) {
        event.longData.clear();
        return kOk;
    }
    uint8_t type = event.shortData[1];
    uint32_t tempo = event.longData.size() >= 3 ? bigEndian(event.longData.data(), 3) : 0;
    if (type != 0x51 || tempo == 0) {
        event.longData.clear();
        return kMetaSkipped;
    }
    if (left() < kEventSize) {
        // The data stays with the pending event for the next buffer.
        return kBufferFull;
    }
    writeEvent(buffer, delta, static_cast<uint32_t>(MEVT_TEMPO) << 24 | scaledTempo(tempo));
    currentTempo_ = tempo;
    // Ticks in 60 ms at the unscaled tempo: 480 * 60000 / 500000 = 57. The product is taken in 64
    // bits so that it cannot overflow.
    ticksPerBuffer_ = static_cast<uint32_t>(static_cast<uint64_t>(division_) * 60000 / tempo);
    event.longData.clear();
    currentTick_ = event.tick;
    return kOk;
}

int32_t ZmWin32MidiParser::convertToBuffer(bool reset, ZmMidiStreamBuffer* buffer) {
    buffer->bytesRecorded = 0;
    if (reset) {
        done_ = stuck_ = pending_ = false;
        pendingEvent_.clear();
    } else if (done_) {
        return kDone;
    } else if (stuck_) {
        return kStuck;
    }
    auto isEndOfTrack = [](const PendingEvent& e) { return e.shortData[0] == 0xFF && e.shortData[1] == 0x2F; };
    if (pending_) {
        if (isEndOfTrack(pendingEvent_)) {
            pendingEvent_.clear();
            pending_ = false;
        } else if (addEventToStreamBuffer(pendingEvent_, buffer) == kBufferFull) {
            return kOk;
        } else {
            pending_ = false;
            pendingEvent_.clear();
        }
    }
    while (true) {
        TrackReader* chosen = nullptr;
        for (TrackReader& track : tracks_) {
            if (!track.ended && (!chosen || track.nextTick < chosen->nextTick)) {
                chosen = &track;
            }
        }
        if (!chosen) {
            // This last buffer is still returned as kOk, possibly with no bytes; kDone comes from
            // the call after it.
            done_ = true;
            return kOk;
        }
        if (!getTrackEvent(*chosen, pendingEvent_)) {
            stuck_ = true;
            return kCorrupt;
        }
        if (isEndOfTrack(pendingEvent_)) {
            pendingEvent_.clear();
            continue;
        }
        if (addEventToStreamBuffer(pendingEvent_, buffer) == kBufferFull) {
            pending_ = true;
            return kOk;
        }
        pendingEvent_.clear();
    }
}
