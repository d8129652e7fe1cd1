/*
 * Walks a RIFF file chunk by chunk with C stdio and serves its samples from the data chunk. The
 * calls build on each other: open() gives the file, readHeader() checks it and sets dataStart_ and
 * dataLength_, and only then do seek() and readFrame() work, which headerRead_ guards. position_
 * follows the stdio position within the samples, so each successful seek or read must move both
 * together. Numbers are assembled byte by byte, so the result does not depend on the host's byte
 * order.
 */
#include "ZmWAVEParser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ZmAudioFormat.h"
#include "ZmAudioFrame.h"
#include "ZmPullDataSource.h"

namespace {

// The six fields read below take 2 + 2 + 4 + 4 + 2 + 2 bytes.
constexpr size_t kFmtFieldBytes = 16;
constexpr uint16_t kPcmTag = 1;

}  // namespace

ZmWAVEParser::~ZmWAVEParser() {
    if (file_) {
        std::fclose(file_);
    }
}

ZmResult ZmWAVEParser::open(ZmNode* owner, ZmDataSource* source) {
    owner_ = owner;
    source_ = source;
    // A parser can be opened again: the earlier file is closed and its header forgotten, so old
    // offsets are never applied to the new file.
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    headerRead_ = false;
    auto* pull = dynamic_cast<ZmPullDataSource*>(source);
    const char* name = pull ? pull->getLocalFileName() : nullptr;
    if (!name) {
        return ZM_WAVE_OPEN_FAILED;
    }
    file_ = std::fopen(name, "rb");
    return file_ ? ZM_OK : ZM_WAVE_OPEN_FAILED;
}

bool ZmWAVEParser::readBytes(void* buffer, size_t count) {
    return std::fread(buffer, 1, count, file_) == count;
}

// Lowest byte first: 0x40 0x1F becomes 0x1F40, which is 8000.
bool ZmWAVEParser::readU16(uint16_t* value) {
    unsigned char b[2];
    if (!readBytes(b, sizeof b)) {
        return false;
    }
    *value = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

// Each byte is widened to 32 unsigned bits before its shift; as an int, a top byte of 0x80 or more
// would be shifted into the sign bit.
bool ZmWAVEParser::readU32(uint32_t* value) {
    unsigned char b[4];
    if (!readBytes(b, sizeof b)) {
        return false;
    }
    *value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

// Searches forward only, from the current position, so a data chunk placed before the fmt chunk is
// not found. The loop ends at the latest when a chunk header can no longer be read. The length of
// the chunk found is not compared with the file's size; that is left to readHeader.
ZmResult ZmWAVEParser::findChunk(const char* id, uint32_t* length) {
    for (;;) {
        char name[4];
        uint32_t size = 0;
        if (!readBytes(name, sizeof name) || !readU32(&size)) {
            return ZM_NOT_WAVE_FILE;
        }
        if (std::memcmp(name, id, sizeof name) == 0) {
            *length = size;
            return ZM_OK;
        }
        long here = std::ftell(file_);
        // Checked before the addition, so the skip stays within the file apart from a pad byte. A
        // 3-byte chunk whose contents start at 20 leads to 20 + 3 + 1 = 24.
        if (here < 0 || size > static_cast<unsigned long>(fileSize_ - here)) {
            return ZM_NOT_WAVE_FILE;
        }
        // Chunks start on even offsets: an odd length is followed by a pad byte.
        long next = here + static_cast<long>(size) + static_cast<long>(size & 1);
        if (std::fseek(file_, next, SEEK_SET) != 0) {
            return ZM_NOT_WAVE_FILE;
        }
    }
}

// The tag is checked first, so a compressed file gets ZM_CANNOT_RENDER even when its other fields
// would fail too.
ZmResult ZmWAVEParser::checkFormat() {
    const FormatRecord& f = format_;
    if (f.formatTag != kPcmTag) {
        return ZM_CANNOT_RENDER;
    }
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) {
        return ZM_NOT_WAVE_FILE;
    }
    // Frames are laid out for one or two channels, and a rate of 0 gives no time at all.
    if (f.channels < 1 || f.channels > 2 || f.samplesPerSecond == 0) {
        return ZM_NOT_WAVE_FILE;
    }
    if (f.blockAlign != (f.bitsPerSample / 8) * f.channels) {
        return ZM_NOT_WAVE_FILE;
    }
    // The product is taken in 64 bits because a rate near the 32-bit limit times 4 would wrap and
    // could match by chance. For 44100 Hz 16-bit stereo it is 44100 * 4 = 176400.
    if (uint64_t(f.averageBytesPerSecond) != uint64_t(f.samplesPerSecond) * f.blockAlign) {
        return ZM_NOT_WAVE_FILE;
    }
    return ZM_OK;
}

ZmResult ZmWAVEParser::readHeader(ZmFormat** format) {
    if (!file_ || !format) {
        return ZM_FAIL;
    }
    *format = nullptr;
    headerRead_ = false;
    // The size measured here is the bound for the chunk lengths that follow; riffLength is read
    // only to get past it.
    if (std::fseek(file_, 0, SEEK_END) != 0 || (fileSize_ = std::ftell(file_)) < 0 ||
        std::fseek(file_, 0, SEEK_SET) != 0) {
        return ZM_NOT_WAVE_FILE;
    }
    char riff[4];
    uint32_t riffLength = 0;
    char wave[4];
    if (!readBytes(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || !readU32(&riffLength) ||
        !readBytes(wave, sizeof wave) || std::memcmp(wave, "WAVE", 4) != 0) {
        return ZM_NOT_WAVE_FILE;
    }

    uint32_t fmtLength = 0;
    ZmResult result = findChunk("fmt ", &fmtLength);
    if (result != ZM_OK) {
        return result;
    }
    long fmtStart = std::ftell(file_);
    if (fmtLength < kFmtFieldBytes || fmtStart < 0 ||
        fmtLength > static_cast<unsigned long>(fileSize_ - fmtStart)) {
        return ZM_NOT_WAVE_FILE;
    }
    FormatRecord& f = format_;
    if (!readU16(&f.formatTag) || !readU16(&f.channels) || !readU32(&f.samplesPerSecond) ||
        !readU32(&f.averageBytesPerSecond) || !readU16(&f.blockAlign) || !readU16(&f.bitsPerSample)) {
        return ZM_NOT_WAVE_FILE;
    }
    result = checkFormat();
    if (result != ZM_OK) {
        return result;
    }
    // A fmt chunk may be longer than the fields read. One of 18 bytes starting at 20 continues at
    // 38, whatever was in its last two bytes.
    long afterFmt = fmtStart + static_cast<long>(fmtLength) + static_cast<long>(fmtLength & 1);
    if (std::fseek(file_, afterFmt, SEEK_SET) != 0) {
        return ZM_NOT_WAVE_FILE;
    }

    uint32_t declared = 0;
    result = findChunk("data", &declared);
    if (result != ZM_OK) {
        return result;
    }
    dataStart_ = std::ftell(file_);
    if (dataStart_ < 0) {
        return ZM_NOT_WAVE_FILE;
    }
    // A data chunk longer than the file is a download cut short: what is there plays. Bytes
    // after the chunk (metadata chunks) are never samples.
    long present = std::min(static_cast<long>(declared), fileSize_ - dataStart_);
    // Drops a partial sample frame at the end: 10 bytes at 4 per frame leave 8. This keeps
    // dataLength_ a multiple of blockAlign, so clamping a seek to it stays aligned.
    dataLength_ = present - present % f.blockAlign;
    position_ = dataStart_;

    long sampleFrames = dataLength_ / f.blockAlign;
    duration_.setValue(static_cast<double>(sampleFrames) / static_cast<double>(f.samplesPerSecond));

    auto* audio = new (std::nothrow)
        ZmAudioFormat(f.bitsPerSample == 16 ? ZM_SAMPLE_16BIT : ZM_SAMPLE_8BIT,
                      f.channels != 1 ? ZM_CHANNELS_STEREO : ZM_CHANNELS_MONO,
                      static_cast<float>(f.samplesPerSecond), 0, ZmFormat::STYLE_QUEUED);
    if (!audio) {
        return ZM_OUT_OF_MEMORY;
    }
    // Set last, so after any failure above seek() and readFrame() refuse to work.
    headerRead_ = true;
    *format = audio;
    return ZM_OK;
}

ZmResult ZmWAVEParser::seek(long byteOffset) {
    if (!file_ || !headerRead_ || byteOffset < 0) {
        return ZM_FAIL;
    }
    long offset = std::min(byteOffset, dataLength_);
    offset -= offset % format_.blockAlign;
    if (std::fseek(file_, dataStart_ + offset, SEEK_SET) != 0) {
        return ZM_FAIL;
    }
    // Changed only once the file has moved, so a failed seek leaves the old value.
    position_ = dataStart_ + offset;
    return ZM_OK;
}

ZmResult ZmWAVEParser::readFrame(ZmAudioFrame* frame, char* endOfFile) {
    if (!file_ || !headerRead_ || !frame || !endOfFile) {
        return ZM_FAIL;
    }
    const long frameBytes = format_.blockAlign;
    long filled = std::max(frame->getFilledCount(), 0L);
    long room = std::max(frame->getCapacity() - filled, 0L);
    long left = std::max(dataStart_ + dataLength_ - position_, 0L);
    // Takes the smaller of the frame's room and the samples left, in whole sample frames. With
    // room for 100 and 40 bytes left at 4 each, that is 10 frames, or 40 bytes. A full frame gives
    // 0 and reads nothing.
    size_t wanted = static_cast<size_t>(std::min(room, left / frameBytes)) * static_cast<size_t>(frameBytes);
    size_t got = 0;
    if (wanted > 0) {
        got = std::fread(frame->getBuffer() + static_cast<size_t>(filled) * static_cast<size_t>(frameBytes), 1,
                         wanted, file_);
        // Tells a read error from a plain short read. The error flag is cleared so that it is not
        // blamed on a later read.
        if (std::ferror(file_)) {
            std::clearerr(file_);
            return ZM_WAVE_READ_FAILED;
        }
    }
    position_ += static_cast<long>(got);
    // The division drops a partial sample frame left by a short read.
    frame->setFilledCount(filled + static_cast<long>(got) / frameBytes);
    // A short read means the file shrank under us: its end is the end of the samples too.
    *endOfFile = position_ >= dataStart_ + dataLength_ || got < wanted;
    return ZM_OK;
}
