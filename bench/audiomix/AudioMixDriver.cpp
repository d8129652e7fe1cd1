// audiomix_driver SECONDS FILE...: plays each 16-bit WAVE file as a looping voice of the
// DirectSound layer, voice i of N with its own volume (0 to -12 dB), pan (left to right) and
// frequency (0.5 to 2 times the file's rate, evenly on a log scale), and mixes SECONDS of
// output offline into the "null" output by moving the device's clock. Prints the frames
// mixed, the mixing time and how many times faster than real time it was. Exit status 0
// when every frame was mixed; 2 for SECONDS that is not a number of seconds from 0.1 to a day.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "ZcCom.h"
#include "ZdsDirectSound.h"

namespace {

// Moved by the main thread while the device's own thread reads it.
class OfflineClock final : public ZdsDeviceClock {
public:
    double seconds() override { return now; }
    bool followsRealTime() override { return false; }
    std::atomic<double> now{0.0};
};

// A RIFF WAVE file's PCM format, and where its samples lie.
struct WaveFile {
    FILE* file = nullptr;
    WAVEFORMATEX format{};
    long dataAt = 0;
    uint32_t dataBytes = 0;
    ~WaveFile() {
        if (file) std::fclose(file);
    }
};

uint32_t word(const char* b) {
    uint32_t v = 0;
    std::memcpy(&v, b, 4);
    return v;
}

// Walks the chunks up to "data"; false unless a PCM format and samples are found.
bool openWave(const char* path, WaveFile& wave) {
    wave.file = std::fopen(path, "rb");
    if (!wave.file) return false;
    char head[12];
    if (std::fread(head, 1, 12, wave.file) != 12 || std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "WAVE", 4))
        return false;
    bool haveFormat = false;
    char chunk[8];
    while (std::fread(chunk, 1, 8, wave.file) == 8) {
        const uint32_t length = word(chunk + 4);
        if (!std::memcmp(chunk, "fmt ", 4) && length >= 16) {
            if (std::fread(&wave.format, 1, 16, wave.file) != 16) return false;
            haveFormat = true;
            std::fseek(wave.file, long(length - 16 + (length & 1)), SEEK_CUR);
        } else if (!std::memcmp(chunk, "data", 4)) {
            wave.dataAt = std::ftell(wave.file);
            wave.dataBytes = length;
            return haveFormat && wave.format.wFormatTag == WAVE_FORMAT_PCM && length > 0;
        } else {
            std::fseek(wave.file, long(length + (length & 1)), SEEK_CUR);
        }
    }
    return false;
}

// Reads the samples into buffer a piece at a time, as the player streams a file in: each
// piece read (the player decodes it) into memory of its own, then copied into the bytes
// that Lock hands out.
bool loadSamples(WaveFile& wave, IDirectSoundBuffer* buffer) {
    constexpr DWORD kPiece = 64 * 1024;
    std::vector<uint8_t> piece(kPiece);
    for (DWORD at = 0; at < wave.dataBytes; at += kPiece) {
        const DWORD bytes = std::min<DWORD>(kPiece, wave.dataBytes - at);
        if (std::fread(piece.data(), 1, bytes, wave.file) != bytes) return false;
        void* first = nullptr;
        DWORD firstBytes = 0;
        if (FAILED(buffer->Lock(at, bytes, &first, &firstBytes, nullptr, nullptr, 0))) return false;
        std::memcpy(first, piece.data(), firstBytes);
        buffer->Unlock(first, firstBytes, nullptr, 0);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: audiomix_driver SECONDS FILE...\n");
        return 2;
    }
    // A time that mixes nothing measures nothing.
    char* end = nullptr;
    const double seconds = std::strtod(argv[1], &end);
    if (end == argv[1] || *end != '\0' || !(seconds >= 0.1 && seconds <= 86400.0)) {
        std::fprintf(stderr, "audiomix_driver: '%s' is not a number of seconds from 0.1 to 86400\n", argv[1]);
        return 2;
    }
    const int voices = argc - 2;
    setenv("HALVORN_AUDIO", "null", 1);
    CoInitialize(nullptr);
    IDirectSound* sound = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &sound, nullptr)) || !sound) return 1;
    int window = 0;
    sound->SetCooperativeLevel(reinterpret_cast<HWND>(&window), DSSCL_PRIORITY);
    OfflineClock clock;
    void* made = nullptr;
    if (FAILED(sound->QueryInterface(IID_IZdsDevice, &made))) return 1;
    auto* device = static_cast<IZdsDevice*>(made);
    device->SetClock(&clock);

    std::vector<IDirectSoundBuffer*> buffers;
    for (int i = 0; i < voices; ++i) {
        WaveFile wave;
        if (!openWave(argv[i + 2], wave)) {
            std::fprintf(stderr, "audiomix_driver: %s is not a PCM WAVE file\n", argv[i + 2]);
            return 1;
        }
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GLOBALFOCUS;
        desc.dwBufferBytes = wave.dataBytes;
        desc.lpwfxFormat = &wave.format;
        IDirectSoundBuffer* buffer = nullptr;
        if (FAILED(sound->CreateSoundBuffer(&desc, &buffer, nullptr)) || !buffer) return 1;
        if (!loadSamples(wave, buffer)) {
            std::fprintf(stderr, "audiomix_driver: %s could not be read\n", argv[i + 2]);
            return 1;
        }
        const double place = voices > 1 ? double(i) / (voices - 1) : 0.5;
        buffer->SetVolume(static_cast<LONG>(-1200 * place));
        buffer->SetPan(static_cast<LONG>(-5000 + 10000 * place));
        buffer->SetFrequency(static_cast<DWORD>(wave.format.nSamplesPerSec * 0.5 * std::pow(4.0, place)));
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(buffer);
    }

    // Moved a tenth of a second at a time, as a frame loop would.
    const auto start = std::chrono::steady_clock::now();
    timespec cpuStart{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    const int steps = static_cast<int>(std::lround(seconds * 10));
    for (int step = 1; step <= steps; ++step) {
        clock.now = step * 0.1;
        device->ClockMoved();
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timespec cpuEnd{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    const double cpu = (cpuEnd.tv_sec - cpuStart.tv_sec) + (cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-9;
    uint64_t frames = 0;
    device->GetMixedFrames(&frames);
    // The device mixes on the thread that moves its clock: the thread's processor time is
    // the mixing's.
    std::printf("voices %d  frames %llu  mixing %.3f s  processor %.3f s  %.1f x real time\n", voices,
                static_cast<unsigned long long>(frames), took, cpu, seconds / cpu);

    for (IDirectSoundBuffer* buffer : buffers) buffer->Release();
    device->Release();
    sound->Release();
    CoUninitialize();
    return frames == static_cast<uint64_t>(std::lround(seconds * 44100)) ? 0 : 1;
}
