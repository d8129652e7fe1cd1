#pragma once
// One entry of a time base's timer list. Every field is guarded by the owning time base's
// lock. The list holds one reference; a thread waiting in killTimer holds another.
#include <cstdint>

#include "ZmRefCount.h"
#include "ZmTime.h"

class ZptGateLock;

using ZmTimerCallback = void (*)(uint32_t id, void* data);

class ZmTimer : public ZmRefCount {
public:
    static constexpr uint32_t kNoId = 0xffffffffu;

    ZmTimer();
    ZmTimer(ZmTimerCallback callback, const ZmTime& due, uint32_t id, void* data);
    ZmTimer(const ZmTimer&) = delete;
    ZmTimer& operator=(const ZmTimer&) = delete;

    ZmTimer* prev = nullptr;
    ZmTimer* next = nullptr;
    ZmTimerCallback callback = nullptr;
    ZmTime due;  // reference time; maxTime while dormant
    uint32_t id = kNoId;
    void* data = nullptr;
    bool cancelled = false;
    // Closed while the timer thread services the timer; a killer on another thread waits
    // here until the timer is out of the list.
    ZptGateLock* gate = nullptr;

protected:
    ~ZmTimer() override;
};
