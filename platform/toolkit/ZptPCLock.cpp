/*
 * Lets one thread at a time hold the lock and counts the units that producers add and consumers
 * remove. Both sides enter through claim() and leave through their own release call, with all
 * state guarded by m_. m_ is free while the caller works on its queue; held_ and holder_ keep the
 * others out.
 */
#include "ZptPCLock.h"

#include "ZptDiagnostics.h"
#include "ZptTimedWait.h"

ZptResult ZptPCLock::claim(uint32_t units, bool consumer, uint32_t ms) {
    ZptThreadId me = ZptThread::currentId();
    std::unique_lock<std::mutex> lock(m_);
    // Waiting here would be waiting for oneself, so the call is refused before the wait.
    if (held_ && holder_ == me) {
        ZptReportError("producer/consumer lock claimed again by its holder");
        return ZPT_BAD_CALL;
    }
    auto ready = [&] {
        if (held_) return false;
        if (!consumer || units == 0) return true;
        // A consumer that found nothing to take waits for fresh production.
        if (idleConsumer_ == me && productions_ == idleSince_) return false;
        return units_ >= units;
    };
    if (!ZptTimedWait(cv_, lock, ms, ready)) return ZPT_TIMEOUT;
    held_ = true;
    holder_ = me;
    // Only a claim that asks for units clears the idle mark; an inspection with 0 units leaves it
    // in force.
    if (consumer && units > 0 && idleConsumer_ == me) idleConsumer_ = 0;
    return ZPT_OK;
}

ZptResult ZptPCLock::lockProducer(uint32_t ms) { return claim(0, false, ms); }

ZptResult ZptPCLock::lockConsumer(uint32_t units, uint32_t ms) { return claim(units, true, ms); }

bool ZptPCLock::releaseCheck(const char* what) {
    if (held_ && holder_ == ZptThread::currentId()) return true;
    ZptReportError("producer/consumer lock: %s by a thread that does not hold it", what);
    return false;
}

void ZptPCLock::unlockProducer(uint32_t units) {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!releaseCheck("producer release")) return;
        // The test subtracts because the sum could wrap. With 4294967294 units held, adding 3
        // exceeds the remaining room of 1, so the count stops at the maximum.
        if (units > UINT32_MAX - units_) {
            ZptReportError("producer/consumer lock: unit count overflow");
            units_ = UINT32_MAX;
        } else {
            units_ += units;
        }
        // Counted even for 0 units, so every producer release ends an idle consumer's wait.
        ++productions_;
        held_ = false;
        holder_ = 0;
    }
    // Producers and consumers share one condition variable but wait for different things, so
    // waking a single thread might pick one that cannot proceed.
    cv_.notify_all();
}

void ZptPCLock::unlockConsumer(uint32_t units) {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!releaseCheck("consumer release")) return;
        if (units > units_) {
            ZptReportError("producer/consumer lock: %u units taken but only %u available", units, units_);
            units_ = 0;
        } else {
            units_ -= units;
        }
        held_ = false;
        holder_ = 0;
    }
    cv_.notify_all();
}

void ZptPCLock::unlockConsumerWithoutSignal() {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!releaseCheck("consumer release")) return;
        // Must be read before holder_ is cleared. If productions_ is 7 now, this thread's next
        // claim for units waits until it reads 8; only the latest idle consumer is remembered.
        idleConsumer_ = holder_;
        idleSince_ = productions_;
        held_ = false;
        holder_ = 0;
    }
    cv_.notify_all();
}

uint32_t ZptPCLock::getUnits() const {
    std::lock_guard<std::mutex> lock(m_);
    return units_;
}
