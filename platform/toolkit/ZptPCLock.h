#pragma once
// A producer/consumer lock counted in units (one unit per queued item, for instance).
// One side at a time holds it, so it also guards the shared queue itself.
//
//   producer:  lockProducer();  ...queue an item...;  unlockProducer(1);
//   consumer:  lockConsumer(1); ...take an item...;   unlockConsumer(1);
//   inspect:   lockConsumer(0); ...remove k items...; unlockConsumer(k);
//
// lockConsumer(n) waits until n units are available (n = 0 never waits for units).
// unlockConsumer(n) removes n units. A consumer that looked and found nothing it may take
// releases with unlockConsumerWithoutSignal(): its next lockConsumer(n >= 1) then waits for the
// next producer release instead of passing again at once on the units it left.
// The lock is not re-entrant: claiming it again from the holding thread is refused.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ZptResult.h"
#include "ZptThread.h"

class ZptPCLock {
public:
    static ZptPCLock* create() { return new ZptPCLock(); }

    ZptPCLock() = default;
    ZptPCLock(const ZptPCLock&) = delete;
    ZptPCLock& operator=(const ZptPCLock&) = delete;

    // ZPT_OK when held; ZPT_TIMEOUT; ZPT_BAD_CALL (reported) when the caller already holds it.
    ZptResult lockProducer(uint32_t ms = ZPT_WAIT_FOREVER);
    // Adds units (0 allowed) and wakes consumers. Reported and ignored when not the holder.
    void unlockProducer(uint32_t units);

    // ZPT_OK when held with at least units available; ZPT_TIMEOUT; ZPT_BAD_CALL.
    ZptResult lockConsumer(uint32_t units, uint32_t ms = ZPT_WAIT_FOREVER);
    // Removes units (more than available: reported, count drops to 0).
    void unlockConsumer(uint32_t units);
    void unlockConsumerWithoutSignal();

    uint32_t getUnits() const;

private:
    ZptResult claim(uint32_t units, bool consumer, uint32_t ms);
    bool releaseCheck(const char* what);

    mutable std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false;
    ZptThreadId holder_ = 0;
    uint32_t units_ = 0;
    uint64_t productions_ = 0;  // producer releases so far
    ZptThreadId idleConsumer_ = 0;
    uint64_t idleSince_ = 0;
};
