#pragma once
// A one-shot signal: signal() lets exactly one wait pass (an earlier or a later one), then
// the signal is spent. Signals do not add up.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ZptResult.h"

class ZptSyncLock {
public:
    static ZptSyncLock* create() { return new ZptSyncLock(); }

    ZptSyncLock() = default;
    ZptSyncLock(const ZptSyncLock&) = delete;
    ZptSyncLock& operator=(const ZptSyncLock&) = delete;

    void signal();
    void reset();  // drops a pending signal
    // ZPT_OK when a signal was taken, ZPT_TIMEOUT when ms ran out (ZPT_WAIT_FOREVER: no limit).
    ZptResult wait(uint32_t ms);

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool signalled_ = false;
};
