#pragma once
// The device behind one DirectSound object: its output, the buffers that play into it, the
// listener, and the mixer thread. The mixer mixes what is due: one period after another at
// the card's pace for a self-paced output, else as far as the device clock has moved (every
// 10 ms for a clock that follows real time; when told, for one that does not).
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ZdsSink.h"
#include "ZdsSteadyClock.h"
#include "ZdsVoice.h"

class ZdsPrimaryBufferObject;

class ZdsDevice {
public:
    explicit ZdsDevice(std::unique_ptr<ZdsSink> sink);
    ~ZdsDevice();
    ZdsDevice(const ZdsDevice&) = delete;
    ZdsDevice& operator=(const ZdsDevice&) = delete;

    // Starts the mixer thread, at the first Play: a real-time clock counts from then. close
    // stops it and closes the output; nothing plays after close, though the buffers keep
    // their state.
    void start();
    void close();

    void setClock(ZdsDeviceClock* clock);
    // Mixes what is due on the clock now, on the calling thread.
    void clockMoved();
    uint64_t mixedFrames();

    // Guards the voices, the listener and the settings below.
    std::mutex& mutex() { return mutex_; }
    // Under the mutex.
    void addVoice(ZdsVoice* voice);
    void removeVoice(ZdsVoice* voice);
    // Whether a voice that plays these bytes is playing.
    bool plays(const ZdsSoundBytes& data) const;
    ZdsDeferred<ZdsListener3D>& listener() { return listener_; }
    // Applies the deferred settings of the listener and every voice.
    void commitDeferred();
    DWORD cooperativeLevel = 0;
    DWORD speakerConfig = DSSPEAKER_STEREO;
    // The primary buffer while one is alive; it clears this as it goes.
    ZdsPrimaryBufferObject* primary = nullptr;

private:
    void run();
    // Under the mutex.
    void mixDue();
    void mixInto(std::vector<int16_t>& out, size_t frames);
    // The output frame that plays at seconds of the clock (before the first: 0).
    uint64_t frameAt(double seconds);
    ZdsDeviceClock* clockLocked() { return clock_ ? clock_ : &steady_; }
    void anchor();

    std::unique_ptr<ZdsSink> sink_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stopping_ = false;
    bool closed_ = false;

    std::vector<ZdsVoice*> voices_;
    ZdsDeferred<ZdsListener3D> listener_;
    ZdsSteadyClock steady_;
    ZdsDeviceClock* clock_ = nullptr;
    double anchorSeconds_ = 0.0;
    uint64_t anchorFrames_ = 0;
    uint64_t mixed_ = 0;
    std::vector<int32_t> sum_;
    std::vector<int16_t> out_;
};
