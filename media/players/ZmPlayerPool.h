#pragma once
// A fixed set of threads, sized from the machine's cores, that runs the players' loops in
// place of a thread per player: a thousand Sounds cost a handful of threads. Each client's
// passes run one at a time, on whichever thread of the pool is free, in the order they were
// asked for. A pass may wait (for a renderer's answer, for a graph to pause): that holds one
// thread of the pool, never the others' clients for longer than the pool is busy.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class ZptThread;
class ZptThreadManager;

// What the pool serves.
class ZmPooledClient {
public:
    // One turn of the client's loop. True with waitMs: the next pass is wanted in waitMs
    // milliseconds (kIdle: only when woken); false: never again, and the pool touches the
    // client no more.
    virtual bool pass(uint32_t& waitMs) = 0;

    static constexpr uint32_t kIdle = 0xFFFFFFFFu;

protected:
    ~ZmPooledClient() = default;
};

class ZmPlayerPool {
public:
    // count threads made through threads (the process's manager when null).
    ZmPlayerPool(ZptThreadManager* threads, int count);
    ZmPlayerPool(const ZmPlayerPool&) = delete;
    ZmPlayerPool& operator=(const ZmPlayerPool&) = delete;
    // Every client must be gone (its last pass answered false, or removed).
    ~ZmPlayerPool();

    // The cores, within bounds: passes that wait hold a thread each.
    static int defaultSize();

    // The first pass as soon as may be. False when the pool has no thread.
    bool add(ZmPooledClient* client);
    // A pass as soon as may be; one running now is followed by another at once.
    void wake(ZmPooledClient* client);
    // Served no more; returns once no pass of it runs. Within the client's own pass it only
    // marks the client: the pool lets go of it when the pass ends.
    void remove(ZmPooledClient* client);
    // The calling thread runs a pass of client now.
    static bool inPassOf(const ZmPooledClient* client);
    bool running() const { return !threads_.empty(); }

private:
    using Clock = std::chrono::steady_clock;
    enum class State { kWaiting, kTimed, kReady, kRunning };
    struct Entry {
        ZmPooledClient* client;
        State state = State::kReady;
        // Woken while its pass ran: its own answer does not count.
        bool woken = false;
        bool removed = false;
        std::multimap<Clock::time_point, Entry*>::iterator timed;
    };

    static uint32_t threadEntry(void* pool);
    void run();
    void unschedule(Entry* entry);

    ZptThreadManager* threadManager_;
    std::vector<ZptThread*> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable passEnded_;
    std::unordered_map<const ZmPooledClient*, std::unique_ptr<Entry>> entries_;
    std::deque<Entry*> ready_;
    std::multimap<Clock::time_point, Entry*> timed_;
    bool quit_ = false;
};
