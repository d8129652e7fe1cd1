/*
 * Streams 16-bit frames to disk behind a 44-byte header whose two size fields are stale until the
 * sink closes. open() consults two process-wide sets under one mutex: paths already begun, which
 * resume from the size in their own header, and paths now open, which are refused. write() appends
 * at the position open() left and counts only whole frames. The destructor patches the header,
 * closes the file and only then frees the path, so the next open() on it reads finished sizes.
 */
#include "ZdsWaveFileSink.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "ZpLog.h"

static_assert(std::endian::native == std::endian::little, "WAVE data is written as the host stores it");

namespace {

constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kBlockAlign = ZdsSink::kChannels * 2;
// A RIFF size is 32 bits: the data stops growing before it would overflow.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

// Guards both sets below. They are allocated once and never freed, so a sink destroyed during
// static destruction can still reach them.
std::mutex gPathsMutex;
std::set<std::string>& begunPaths() {
    static auto* paths = new std::set<std::string>();
    return *paths;
}
std::set<std::string>& openPaths() {
    static auto* paths = new std::set<std::string>();
    return *paths;
}

void putWord(unsigned char* at, uint32_t value) { std::memcpy(at, &value, 4); }
void putHalf(unsigned char* at, uint16_t value) { std::memcpy(at, &value, 2); }

bool writeHeader(FILE* file, uint64_t dataBytes) {
    unsigned char header[kHeaderBytes];
    std::memcpy(header, "RIFF", 4);
    // A RIFF size leaves out its own first 8 bytes, so 44 - 8 = 36 header bytes count, then the
    // data: 176400 bytes of sound give 176436.
    putWord(header + 4, static_cast<uint32_t>(36 + dataBytes));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putWord(header + 16, 16);
    putHalf(header + 20, 1);
    putHalf(header + 22, ZdsSink::kChannels);
    putWord(header + 24, ZdsSink::kRate);
    putWord(header + 28, ZdsSink::kRate * kBlockAlign);
    putHalf(header + 32, kBlockAlign);
    putHalf(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    putWord(header + 40, static_cast<uint32_t>(dataBytes));
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, kHeaderBytes, file) == kHeaderBytes;
}

// The data bytes of a file this process began, or false when it is not one we can go on.
bool readDataBytes(FILE* file, uint64_t& dataBytes) {
    unsigned char header[kHeaderBytes];
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(header, 1, kHeaderBytes, file) != kHeaderBytes) return false;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 36, "data", 4) != 0) return false;
    uint32_t size = 0;
    std::memcpy(&size, header + 40, 4);
    // Drops a partial last frame from the count, so that appended sound starts on a frame
    // boundary: 17642 becomes 17640.
    dataBytes = size - size % kBlockAlign;
    return true;
}

}  // namespace

std::unique_ptr<ZdsWaveFileSink> ZdsWaveFileSink::open(const std::string& path, std::string& reason) {
    std::lock_guard<std::mutex> lock(gPathsMutex);
    if (openPaths().count(path)) {
        reason = "it is being written by another sound device";
        return nullptr;
    }
    FILE* file = nullptr;
    uint64_t dataBytes = 0;
    if (begunPaths().count(path)) {
        file = std::fopen(path.c_str(), "r+b");
        if (file && !readDataBytes(file, dataBytes)) {
            std::fclose(file);
            file = nullptr;
        }
    }
    if (!file) {
        dataBytes = 0;
        file = std::fopen(path.c_str(), "w+b");
        if (!file) {
            reason = std::strerror(errno);
            return nullptr;
        }
        if (!writeHeader(file, 0)) {
            reason = "its header could not be written";
            std::fclose(file);
            return nullptr;
        }
    }
    // Needed even when the position is already right: C demands a reposition before a stream
    // opened for update turns from reading to writing.
    if (std::fseek(file, static_cast<long>(kHeaderBytes + dataBytes), SEEK_SET) != 0) {
        reason = "it could not be positioned";
        std::fclose(file);
        return nullptr;
    }
    begunPaths().insert(path);
    openPaths().insert(path);
    return std::unique_ptr<ZdsWaveFileSink>(new ZdsWaveFileSink(path, file, dataBytes));
}

ZdsWaveFileSink::ZdsWaveFileSink(std::string path, FILE* file, uint64_t dataBytes)
    : path_(std::move(path)), file_(file), dataBytes_(dataBytes) {}

ZdsWaveFileSink::~ZdsWaveFileSink() {
    patchSizes();
    std::fclose(file_);
    std::lock_guard<std::mutex> lock(gPathsMutex);
    openPaths().erase(path_);
}

void ZdsWaveFileSink::write(const int16_t* frames, size_t count) {
    if (failed_) return;
    uint64_t bytes = static_cast<uint64_t>(count) * kBlockAlign;
    // The room left is rounded down to whole frames: with 7 bytes left, one 4-byte frame is
    // written. When none fits, bytes is 0 and the call returns quietly.
    if (bytes > kMaxDataBytes - dataBytes_) bytes = (kMaxDataBytes - dataBytes_) / kBlockAlign * kBlockAlign;
    if (bytes == 0) return;
    size_t written = std::fwrite(frames, 1, bytes, file_);
    dataBytes_ += written - written % kBlockAlign;
    if (written != bytes) {
        failed_ = true;
        ZpLog::postError(0xc00000a1u, "Sound output: writing the WAVE file '%s' failed; the rest is not recorded",
                         path_.c_str());
    }
}

// Leaves the position just behind the header, where a further write() would overwrite sound; the
// destructor is the only caller.
void ZdsWaveFileSink::patchSizes() {
    std::fflush(file_);
    if (!writeHeader(file_, dataBytes_)) {
        ZpLog::postError(0xc00000a1u, "Sound output: the sizes of the WAVE file '%s' could not be written",
                         path_.c_str());
    }
    std::fflush(file_);
}
