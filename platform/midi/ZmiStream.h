#pragma once
// One open MIDI stream: the queue of buffers, the scheduler thread that plays their events
// at the division and tempo on the stream's clock, and the callback thread that hands the
// buffers back. Every member is under the stream's lock.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "ZmiClock.h"
#include "ZmiMidi.h"
#include "ZmiPcmOutput.h"
#include "ZmiSink.h"

class ZmiStream {
public:
    ZmiStream(std::unique_ptr<ZmiSink> sink, ZmiMidiCallback callback, DWORD_PTR instance);
    ~ZmiStream();
    ZmiStream(const ZmiStream&) = delete;
    ZmiStream& operator=(const ZmiStream&) = delete;

    // Starts both threads and reports MOM_OPEN; the handle is what the callback is given.
    void start(HMIDISTRM handle);
    // MIDIERR_STILLPLAYING with buffers queued; MMSYSERR_ERROR from the stream's own
    // callback. Otherwise reports MOM_CLOSE and ends both threads.
    MMRESULT close();

    MMRESULT property(BYTE* data, DWORD property);
    MMRESULT out(LPMIDIHDR header, UINT headerSize);
    MMRESULT restart();
    MMRESULT restartAt(double seconds);
    bool sounding();
    MMRESULT pause();
    MMRESULT stop();
    MMRESULT reset();
    MMRESULT shortMessage(DWORD message);
    MMRESULT setClock(ZmiClock* clock);
    MMRESULT clockMoved();
    bool rendersSound();
    MMRESULT setPcmOutput(std::unique_ptr<ZmiPcmOutput> output);

private:
    struct Report {
        UINT message;
        DWORD_PTR parameter;
    };

    void schedulerLoop();
    void callbackLoop();
    // Plays, the lock held, everything due at the clock's now.
    void playDue();
    // The stream's position (microseconds of music) at clock time now.
    double streamMicros(double now) const;
    double clockTimeOf(double micros) const;
    // The head buffer is finished: back to the caller.
    void finishHead();
    void giveAllBack();
    void allNotesOff(double time);
    void post(UINT message, DWORD_PTR parameter);
    bool quiet() const;

    std::mutex mutex_;
    std::condition_variable schedulerWake_;
    std::condition_variable callbackWake_;
    std::condition_variable quietChanged_;

    std::unique_ptr<ZmiSink> sink_;
    ZmiSteadyClock steadyClock_;
    ZmiClock* clock_;
    ZmiMidiCallback callback_;
    DWORD_PTR instance_;
    HMIDISTRM handle_ = nullptr;

    DWORD division_ = 96;
    DWORD tempo_ = 500000;
    bool running_ = false;
    // Stream position: at clock time resumedAt_ the music was at resumedMicros_; while paused
    // the music stands at pausedMicros_.
    double resumedAt_ = 0.0;
    double resumedMicros_ = 0.0;
    double pausedMicros_ = 0.0;
    // The stream time of the last event played; deltas count from it.
    double lastEventMicros_ = 0.0;

    std::deque<LPMIDIHDR> queue_;
    DWORD headOffset_ = 0;

    std::deque<Report> reports_;
    bool inCallback_ = false;
    std::thread::id callbackThread_;
    bool schedulerIdle_ = false;
    bool wake_ = false;
    bool closing_ = false;
    std::thread scheduler_;
    std::thread callbacks_;
};
