#pragma once
// One thread that serves every audio renderer of a manager, in place of a thread per
// renderer: a thousand Sounds cost one thread, not a thousand. Each renderer's pass is short
// and never waits; it answers when it wants the next one, and the pump sleeps until the
// earliest of those or until woken.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

class ZptThread;
class ZptThreadManager;

// What the pump serves.
class ZmAudioPumped {
public:
    // Milliseconds until the next pass is wanted; kIdle while nothing is to be done until
    // woken. Runs on the pump's thread, never on two threads at once.
    virtual uint32_t pump() = 0;

    static constexpr uint32_t kIdle = 0xFFFFFFFFu;

protected:
    ~ZmAudioPumped() = default;
};

class ZmAudioPump {
public:
    // The thread is made through threads (the process's manager when null).
    explicit ZmAudioPump(ZptThreadManager* threads);
    ZmAudioPump(const ZmAudioPump&) = delete;
    ZmAudioPump& operator=(const ZmAudioPump&) = delete;
    // Every client must have been removed.
    ~ZmAudioPump();

    // Served from the next pass on. False when the pump has no thread.
    bool add(ZmAudioPumped* client);
    // Served no more; returns once no pass of it runs (at once on the pump's own thread).
    void remove(ZmAudioPumped* client);
    // A pass for client as soon as may be.
    void wake(ZmAudioPumped* client);
    // While hurried (a count: each hurry(true) needs its hurry(false)), every client gets a
    // pass at least every millisecond: someone waits for what the passes do.
    void hurry(bool on);
    bool onPumpThread() const;
    // The pump has its thread: clients added are served.
    bool running() const { return thread_ != nullptr; }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        ZmAudioPumped* client;  // null once removed
        Clock::time_point due;
        bool woken = false;  // woken while its pass ran: the pass's own answer does not count
    };
    static uint32_t threadEntry(void* pump);
    void run();

    ZptThreadManager* threads_;
    ZptThread* thread_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Entry> entries_;
    // The client whose pass runs now, for removals that must outwait it.
    ZmAudioPumped* serving_ = nullptr;
    int hurried_ = 0;
    bool quit_ = false;
};
