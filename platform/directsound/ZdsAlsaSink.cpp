#include "ZdsAlsaSink.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <mutex>

#include "ZpLog.h"

namespace {

// The library prints its own complaints to stderr; ours go to the log.
void quietErrors(const char*, int, const char*, int, const char*, ...) {}

constexpr unsigned kLatencyMicroseconds = 40000;  // four periods of 10 ms

}  // namespace

std::unique_ptr<ZdsAlsaSink> ZdsAlsaSink::open(std::string& reason) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(quietErrors); });
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so that a card another program holds answers "busy" instead of
    // making the player wait for it; writes block again afterwards.
    int error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0) {
        reason = snd_strerror(error);
        return nullptr;
    }
    error = snd_pcm_nonblock(pcm, 0);
    if (error >= 0)
        error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kChannels, kRate,
                                   1, kLatencyMicroseconds);
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    if (error >= 0) error = snd_pcm_get_params(pcm, &bufferFrames, &periodFrames);
    if (error < 0) {
        reason = snd_strerror(error);
        snd_pcm_close(pcm);
        return nullptr;
    }
    if (periodFrames == 0) periodFrames = kRate / 100;
    return std::unique_ptr<ZdsAlsaSink>(new ZdsAlsaSink(pcm, periodFrames));
}

ZdsAlsaSink::ZdsAlsaSink(_snd_pcm* pcm, size_t periodFrames) : pcm_(pcm), periodFrames_(periodFrames) {}

ZdsAlsaSink::~ZdsAlsaSink() {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
}

// A device that stopped taking sound hands the pace back to the clock.
bool ZdsAlsaSink::pacesItself() const { return !failed_; }

size_t ZdsAlsaSink::periodFrames() const { return periodFrames_; }

void ZdsAlsaSink::write(const int16_t* frames, size_t count) {
    if (failed_) return;
    while (count > 0) {
        snd_pcm_sframes_t done = snd_pcm_writei(pcm_, frames, count);
        if (done == -EAGAIN) continue;
        if (done < 0) {
            // Underruns and suspends are recovered from; anything else ends the output.
            int error = snd_pcm_recover(pcm_, static_cast<int>(done), 1);
            if (error < 0) {
                failed_ = true;
                ZpLog::postWarn(0x800000a2u, "Sound output: the ALSA device stopped taking sound (%s); the world goes on without sound",
                                snd_strerror(error));
                return;
            }
            continue;
        }
        frames += static_cast<size_t>(done) * kChannels;
        count -= static_cast<size_t>(done);
    }
}
