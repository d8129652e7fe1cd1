#pragma once
// A gate: while open every wait passes at once; while closed waits block until it opens.
// Opening releases every thread waiting at that moment, even if the gate closes again at once.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ZptResult.h"

class ZptGateLock {
public:
    static ZptGateLock* create() { return new ZptGateLock(); }  // closed

    ZptGateLock() = default;  // closed
    ZptGateLock(const ZptGateLock&) = delete;
    ZptGateLock& operator=(const ZptGateLock&) = delete;

    void open();
    void close();
    bool isOpen() const;
    // ZPT_OK when the gate was passed, ZPT_TIMEOUT when ms ran out (ZPT_WAIT_FOREVER: no limit).
    ZptResult wait(uint32_t ms);
    // Threads blocked in wait right now (diagnostics and tests).
    uint32_t getWaiterCount() const;

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    uint64_t openings_ = 0;
    uint32_t waiters_ = 0;
};
