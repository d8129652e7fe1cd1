#pragma once
// The base of the sound tests: the default machine, the output in a WAVE file of a fresh
// folder, and the log lines caught.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ZdsDirectSound.h"
#include "ZpLog.h"

class ZdsSoundTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // HALVORN_AUDIO for the next openings.
    static void setOutput(const char* value);
    // A file name in the test's folder.
    std::string pathFor(const char* name) const { return folder_ + "/" + name; }
    const std::string& wavePath() const { return wavePath_; }

    // A secondary buffer of flags holding samples (16-bit; mono unless stereo).
    static IDirectSoundBuffer* makeBuffer(IDirectSound* sound, DWORD flags, DWORD rate,
                                          const std::vector<int16_t>& samples, bool stereo = false);
    // The whole of buffer locked: its first region (null when Lock failed) and its size.
    static void* lockWhole(IDirectSoundBuffer* buffer, DWORD* bytes);
    // amplitude × sin(2π × hz × t) for seconds at rate.
    static std::vector<int16_t> sine(double hz, double amplitude, DWORD rate, double seconds);

    bool logged(const std::string& text);
    std::vector<std::string> logLines();

private:
    static void receive(void* self, ZpLevel level, const char* text);

    std::string folder_;
    std::string wavePath_;
    ZpLog* log_ = nullptr;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
};
