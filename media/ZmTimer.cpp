/*
 * Each timer creates its own gate on construction and deletes it on destruction.
 */
#include "ZmTimer.h"

#include "ZptGateLock.h"

ZmTimer::ZmTimer() : gate(ZptGateLock::create()) {}

ZmTimer::ZmTimer(ZmTimerCallback callback, const ZmTime& due, uint32_t id, void* data)
    : callback(callback), due(due), id(id), data(data), gate(ZptGateLock::create()) {}

ZmTimer::~ZmTimer() {
    delete gate;
}
