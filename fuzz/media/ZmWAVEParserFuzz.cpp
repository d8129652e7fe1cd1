// libFuzzer target of the WAVE reader: arbitrary bytes as a file, read through the header
// and then to the end of the samples in small frames, partly filled ones among them, with
// seeks the input chooses. The reader must refuse a file or read it to its end, never
// filling past a frame, never giving more samples than the file holds, never failing to end.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzLimits.h"
#include "ZmAudioFormat.h"
#include "ZmAudioFrame.h"
#include "ZmPullDataSource.h"
#include "ZmWAVEParser.h"

namespace {

class FileSource : public ZmPullDataSource {
public:
    explicit FileSource(std::string path) : path_(std::move(path)) {}
    ZmResult close() override { return ZM_OK; }
    ZmResult connect() override { return ZM_OK; }
    ZmResult start() override { return ZM_OK; }
    ZmResult stop() override { return ZM_OK; }
    const char* getURL() override { return path_.c_str(); }
    const char* getContentName() override { return "audio/wav"; }
    char dataAvailable() override { return 1; }
    long getPosition() override { return 0; }
    ZmResult setPosition(long) override { return ZM_OK; }
    ZmResult read(char*, long*) override { return ZM_FAIL; }
    const char* getLocalFileName() override { return path_.c_str(); }

private:
    std::string path_;
};

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Reads to the end in frames of capacity, the first one given already part filled; the
// bytes read.
long readToEnd(ZmWAVEParser& parser, long capacity, long prefilled, long frameBytes, long fileSize) {
    long total = 0;
    // Each read takes at least one sample frame unless it ends the samples or its frame was
    // full already.
    long most = fileSize / frameBytes + 3;
    for (long reads = 0;; ++reads) {
        check(reads <= most);
        ZmAudioFrame frame(capacity, frameBytes);
        long filled = reads == 0 ? prefilled % (capacity + 1) : 0;
        frame.setFilledCount(filled);
        char end = 0;
        check(parser.readFrame(&frame, &end) == ZM_OK);
        check(frame.getFilledCount() >= filled && frame.getFilledCount() <= capacity);
        total += (frame.getFilledCount() - filled) * frameBytes;
        check(total <= parser.getDataLength() && total <= fileSize);
        if (end) {
            return total;
        }
        check(frame.getFilledCount() > filled || filled == capacity);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("wave", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    FileSource source(path);
    ZmWAVEParser parser;
    if (parser.open(nullptr, &source) != ZM_OK) {
        return 0;
    }
    ZmFormat* format = nullptr;
    ZmResult result = parser.readHeader(&format);
    if (result != ZM_OK) {
        check(result == ZM_NOT_WAVE_FILE || result == ZM_CANNOT_RENDER);
        check(format == nullptr);
        return 0;
    }
    const ZmWAVEParser::FormatRecord& record = parser.getFormatRecord();
    auto* audio = static_cast<ZmAudioFormat*>(format);
    check(audio->getSampleFormat() == (record.bitsPerSample == 16 ? ZM_SAMPLE_16BIT : ZM_SAMPLE_8BIT));
    check(audio->getChannels() == (record.channels == 2 ? ZM_CHANNELS_STEREO : ZM_CHANNELS_MONO));
    format->unref();

    const long frameBytes = record.blockAlign;
    const long fileSize = static_cast<long>(size);
    check(frameBytes >= 1 && frameBytes <= 4);
    check(parser.getDataLength() >= 0 && parser.getDataLength() % frameBytes == 0);
    check(parser.getDuration() >= ZmTime::zero());
    const long prefilled = size > 0 ? data[size - 1] : 0;

    long whole = readToEnd(parser, kFuzzFrameCapacities[0], prefilled, frameBytes, fileSize);
    check(whole == parser.getDataLength());
    for (size_t i = 0; i < kFuzzSeeks; ++i) {
        uint64_t bits = 0;
        for (size_t b = 0; b < sizeof(bits) && b + 1 + i < size; ++b) {
            bits = (bits << 8) | data[size - 1 - i - b];
        }
        // Mostly within the samples, sometimes anywhere a long reaches.
        bits -= i * 7;
        const long offset = (bits >> 62) == 3 ? static_cast<long>(bits)
                                              : static_cast<long>(bits % uint64_t(parser.getDataLength() + 16));
        long capacity = kFuzzFrameCapacities[i % (sizeof kFuzzFrameCapacities / sizeof kFuzzFrameCapacities[0])];
        if (parser.seek(offset) != ZM_OK) {
            check(offset < 0);
            continue;
        }
        long rest = readToEnd(parser, capacity, prefilled, frameBytes, fileSize);
        long from = std::min(offset, parser.getDataLength());
        check(rest == parser.getDataLength() - (from - from % frameBytes));
    }
    return 0;
}
