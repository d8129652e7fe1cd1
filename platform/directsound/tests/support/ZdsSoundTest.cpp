/*
 * Gives each sound test a reset machine, a temporary folder of its own and an output chosen
 * through the environment, and collects the log while the test runs. SetUp() must run before the
 * device is opened, since it names the output file; a test may call setOutput() again before
 * opening. The helpers build sample data, put it into buffers through Lock and Unlock, and report
 * failures as test expectations. Log lines arrive through a callback and are shared with the test
 * under a mutex.
 */
#include "ZdsSoundTest.h"

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "ZdsMachine.h"

void ZdsSoundTest::SetUp() {
    ZdsMachine::reset();
    char pattern[] = "/tmp/halvorn-sound-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    wavePath_ = pathFor("out.wav");
    setOutput(("wav:" + wavePath_).c_str());
    log_ = ZpLog::create("sound-test", &ZdsSoundTest::receive, this);
}

void ZdsSoundTest::TearDown() {
    // The log holds a pointer to this fixture, so it must be gone before the fixture is.
    if (log_) ZpLog::destroy();
    unsetenv("HALVORN_AUDIO");
    ZdsMachine::reset();
    // With an error code, remove_all reports a failure instead of throwing out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void ZdsSoundTest::setOutput(const char* value) { setenv("HALVORN_AUDIO", value, 1); }

void* ZdsSoundTest::lockWhole(IDirectSoundBuffer* buffer, DWORD* bytes) {
    void* first = nullptr;
    *bytes = 0;
    // With DSBLOCK_ENTIREBUFFER the byte count passed in is ignored, hence the 0.
    EXPECT_EQ(buffer->Lock(0, 0, &first, bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    return first;
}

IDirectSoundBuffer* ZdsSoundTest::makeBuffer(IDirectSound* sound, DWORD flags, DWORD rate,
                                             const std::vector<int16_t>& samples, bool stereo) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = stereo ? 2 : 1;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = format.nChannels * 2;
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    // Stereo samples come interleaved and are all counted in size(), so two bytes each holds for
    // both layouts.
    desc.dwBufferBytes = static_cast<DWORD>(samples.size() * 2);
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    // The expectation above does not end the function, so a failed creation has to be caught here.
    if (!buffer) return nullptr;
    void* first = nullptr;
    DWORD firstBytes = 0;
    EXPECT_EQ(buffer->Lock(0, desc.dwBufferBytes, &first, &firstBytes, nullptr, nullptr, 0), DS_OK);
    std::memcpy(first, samples.data(), firstBytes);
    EXPECT_EQ(buffer->Unlock(first, firstBytes, nullptr, 0), DS_OK);
    return buffer;
}

std::vector<int16_t> ZdsSoundTest::sine(double hz, double amplitude, DWORD rate, double seconds) {
    std::vector<int16_t> samples(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    return samples;
}

bool ZdsSoundTest::logged(const std::string& text) {
    // Searches a copy, so the mutex is not held during the search and receive() can go on adding
    // lines.
    for (const std::string& line : logLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::vector<std::string> ZdsSoundTest::logLines() {
    std::lock_guard<std::mutex> lock(linesMutex_);
    return lines_;
}

void ZdsSoundTest::receive(void* self, ZpLevel, const char* text) {
    auto* test = static_cast<ZdsSoundTest*>(self);
    std::lock_guard<std::mutex> lock(test->linesMutex_);
    test->lines_.push_back(text);
}
