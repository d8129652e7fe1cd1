#pragma once
// An output written to a WAVE file (PCM, 44100 Hz, 16-bit stereo). Its sizes are patched
// whenever the sink closes, so the file is whole after every close. The first sink on a
// path in the process starts the file afresh; later ones on the same path append to it,
// so that a device opened and closed again keeps one recording. One sink per path at a time.
#include <cstdio>
#include <memory>
#include <string>

#include "ZdsSink.h"

class ZdsWaveFileSink : public ZdsSink {
public:
    // Null, with the reason, when the file cannot be opened or is already being written.
    static std::unique_ptr<ZdsWaveFileSink> open(const std::string& path, std::string& reason);
    ~ZdsWaveFileSink() override;

    void write(const int16_t* frames, size_t count) override;

private:
    ZdsWaveFileSink(std::string path, FILE* file, uint64_t dataBytes);
    void patchSizes();

    std::string path_;
    FILE* file_;
    uint64_t dataBytes_;
    bool failed_ = false;
};
