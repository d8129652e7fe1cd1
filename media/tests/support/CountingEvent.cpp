/*
 * Counts event destructions atomically, so a test thread can poll the tally while another thread
 * drops the last reference.
 */
#include "CountingEvent.h"

#include "HangLimit.h"

CountingEvent::~CountingEvent() {
    tally_->destroyed.fetch_add(1);
}

bool EventTally::waitForDestroyed(int count) {
    return waitUntil([&] { return destroyed.load() >= count; });
}
