/*
 * Builds WAVE files in memory and gives tests a place to store them. Each builder call appends to
 * one byte vector, so chunks stand in call order, and bytes() fills in the RIFF length on a copy
 * at the end. The sample generators are deterministic, so a test can work out the expected bytes
 * again.
 */
#include "WaveFileBuilder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Low byte first, as RIFF stores its numbers: 0x1234 becomes 34 12.
void put16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(Bytes& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(uint8_t(v >> shift));
    }
}

// Exactly four characters are read, so a shorter id must be padded, as "fmt " is.
void putId(Bytes& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

}  // namespace

// 16 bits and 2 channels give 16 / 8 * 2 = 4 bytes a frame.
uint16_t WaveFields::alignOrDerived() const {
    return blockAlign ? blockAlign : uint16_t(bitsPerSample / 8 * channels);
}

uint32_t WaveFields::averageOrDerived() const {
    return averageBytesPerSecond ? averageBytesPerSecond : samplesPerSecond * alignOrDerived();
}

WaveFileBuilder::WaveFileBuilder(const char* riff, const char* form) {
    putId(bytes_, riff);
    put32(bytes_, 0);
    putId(bytes_, form);
}

WaveFileBuilder& WaveFileBuilder::chunk(const char* id, const Bytes& body) {
    chunkDeclaring(id, uint32_t(body.size()), body);
    // The pad byte follows the body but is not counted in the declared length: 3 bytes declare 3
    // and take up 4.
    if (body.size() % 2) {
        bytes_.push_back(0);
    }
    return *this;
}

WaveFileBuilder& WaveFileBuilder::chunkDeclaring(const char* id, uint32_t declared, const Bytes& body) {
    putId(bytes_, id);
    put32(bytes_, declared);
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
}

WaveFileBuilder& WaveFileBuilder::fmt(const WaveFields& f, const Bytes& extra) {
    Bytes body;
    put16(body, f.formatTag);
    put16(body, f.channels);
    put32(body, f.samplesPerSecond);
    put32(body, f.averageOrDerived());
    put16(body, f.alignOrDerived());
    put16(body, f.bitsPerSample);
    body.insert(body.end(), extra.begin(), extra.end());
    return chunk("fmt ", body);
}

WaveFileBuilder& WaveFileBuilder::list(size_t length) {
    Bytes body;
    putId(body, "INFO");
    // The length includes the four bytes of "INFO", so 26 leaves 22 letters and anything below 4
    // still gives 4.
    while (body.size() < length) {
        body.push_back(uint8_t('A' + body.size() % 26));
    }
    return chunk("LIST", body);
}

Bytes WaveFileBuilder::bytes() const {
    Bytes out = bytes_;
    // The RIFF length leaves out the id and the length field itself, 8 bytes together.
    uint32_t length = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = uint8_t(length >> (8 * i));
    }
    return out;
}

Bytes waveFile(const WaveFields& fields, const Bytes& samples) {
    return WaveFileBuilder().fmt(fields).data(samples).bytes();
}

Bytes countingSamples(size_t count) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) {
        // Byte 0 is 3 and byte 36 is 255 % 251 = 4; the pattern repeats after 251 bytes.
        out[i] = uint8_t((i * 7 + 3) % 251);
    }
    return out;
}

Bytes leftSineStereo(size_t frames, uint32_t rate) {
    Bytes out;
    for (size_t i = 0; i < frames; ++i) {
        auto left = int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / rate)));
        // Never zero, so that a sample of the left channel can never pass for silence.
        if (left == 0) {
            left = 1;
        }
        put16(out, uint16_t(left));
        put16(out, 0);
    }
    return out;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvorn-wave-XXXXXX").string();
    // mkdtemp() writes the chosen name over the X's, so pattern is the real path afterwards.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("no temporary folder");
    }
    folder_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code form does not throw on a file system error, which a destructor must not let
    // out.
    std::filesystem::remove_all(folder_, ignored);
}

std::string TempFolder::path(const std::string& name) const {
    return folder_ + "/" + name;
}

std::string TempFolder::write(const std::string& name, const Bytes& bytes) {
    std::string full = path(name);
    std::ofstream out(full, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The stream closes as the function returns, so the caller finds the file fully written out.
    return full;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
