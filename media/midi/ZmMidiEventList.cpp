/*
 * Keeps a track's events ordered by tick, appending directly when input already arrives in order.
 */
#include "ZmMidiEventList.h"

#include <algorithm>

ZmMidiFileEvent::~ZmMidiFileEvent() = default;

void ZmMidiEventList::insertSorted(std::unique_ptr<ZmMidiFileEvent> event) {
    int64_t tick = event->tick;
    if (events_.empty() || events_.back()->tick <= tick) {
        events_.push_back(std::move(event));
        return;
    }
    // With ticks 0, 5, 5, 9 and a new 5, upper_bound stops at the 9, so the new event follows the
    // older fives.
    auto at = std::upper_bound(events_.begin(), events_.end(), tick,
                               [](int64_t t, const std::unique_ptr<ZmMidiFileEvent>& e) { return t < e->tick; });
    events_.insert(at, std::move(event));
}

int64_t ZmMidiEventList::lastTick() const {
    return events_.empty() ? -1 : events_.back()->tick;
}
