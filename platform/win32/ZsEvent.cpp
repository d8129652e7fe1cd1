/*
 * Keeps events in a table of handles and lets threads set, reset and wait for them. A waiting
 * thread enters its message queue on the event and asks take whether it may go on; set marks the
 * event and wakes each queue entered. The table has one lock and each event its own, and neither
 * is held while queues are woken.
 */
#include "ZsEvent.h"

#include <algorithm>

#include "ZsHandleTable.h"
#include "ZsMessageQueue.h"

namespace {

struct Events {
    std::mutex mutex;
    ZsHandleTable<ZsEvent> table;
};

Events& events() {
    // Never destroyed: threads may still close their events while the process exits.
    static Events* all = new Events;
    return *all;
}

}  // namespace

HANDLE ZsEvent::open(bool manualReset, bool signalled) {
    auto event = std::make_shared<ZsEvent>(manualReset, signalled);
    std::lock_guard<std::mutex> lock(events().mutex);
    return reinterpret_cast<HANDLE>(events().table.add(std::move(event)));
}

std::shared_ptr<ZsEvent> ZsEvent::find(HANDLE handle) {
    std::lock_guard<std::mutex> lock(events().mutex);
    // The caller's shared pointer keeps the event alive even if its handle is closed meanwhile.
    return events().table.get(reinterpret_cast<uintptr_t>(handle));
}

bool ZsEvent::close(HANDLE handle) {
    std::lock_guard<std::mutex> lock(events().mutex);
    return events().table.remove(reinterpret_cast<uintptr_t>(handle)) != nullptr;
}

void ZsEvent::set() {
    std::vector<std::shared_ptr<ZsMessageQueue>> waiters;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSignalled = true;
        // Copied as shared pointers, so a queue that leaves meanwhile still exists when it is
        // woken.
        waiters = mWaiters;
    }
    // Woken outside the event's lock: a waiter asks the event again with its queue's.
    for (const auto& queue : waiters) queue->wake();
}

void ZsEvent::reset() {
    std::lock_guard<std::mutex> lock(mMutex);
    mSignalled = false;
}

bool ZsEvent::take() {
    std::lock_guard<std::mutex> lock(mMutex);
    bool was = mSignalled;
    // Read and cleared under one lock, so of several threads woken by one setting only one gets
    // true. Two settings before a take count as one.
    if (!mManualReset) mSignalled = false;
    return was;
}

void ZsEvent::enter(const std::shared_ptr<ZsMessageQueue>& queue) {
    std::lock_guard<std::mutex> lock(mMutex);
    mWaiters.push_back(queue);
}

void ZsEvent::leave(const ZsMessageQueue* queue) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Removes one entry: a queue entered twice must leave twice. One that is not entered is
    // ignored.
    auto found = std::find_if(mWaiters.begin(), mWaiters.end(), [&](const auto& q) { return q.get() == queue; });
    if (found != mWaiters.end()) mWaiters.erase(found);
}
