/*
 * Keeps tempo entries sorted by tick and turns ticks into nanoseconds; computeTimes must run after
 * the last insert, since new entries carry time 0.
 */
#include "ZmMidiTempoMap.h"

#include <algorithm>

ZmMidiTempoMap::ZmMidiTempoMap() {
    entries_.push_back({kDefaultTempo, 0, 0});
}

void ZmMidiTempoMap::insertSorted(uint32_t tempo, int64_t tick) {
    if (defaultAtStart_ && tick <= 0) {
        defaultAtStart_ = false;
        entries_.front() = {tempo, tick, 0};
        return;
    }
    auto at = std::upper_bound(entries_.begin(), entries_.end(), tick,
                               [](int64_t t, const Entry& e) { return t < e.tick; });
    entries_.insert(at, {tempo, tick, 0});
}

// Walks the entries once, each time built on the one before: at tempo 500000 and division 100, an
// entry at tick 200 gets 200 * 5000 * 1000 = 1000000000 ns.
void ZmMidiTempoMap::computeTimes(uint16_t division) {
    if (entries_.empty() || division == 0) {
        return;
    }
    entries_.front().time = 0;
    for (size_t i = 1; i < entries_.size(); ++i) {
        const Entry& previous = entries_[i - 1];
        double step = static_cast<double>(entries_[i].tick - previous.tick) *
                      (static_cast<double>(previous.tempo) / division) * 1000.0;
        entries_[i].time = previous.time + static_cast<int64_t>(step);
    }
}

int64_t ZmMidiTempoMap::ticksToNanoseconds(int64_t ticks, uint16_t division) const {
    if (division == 0) {
        return 0;
    }
    if (entries_.size() == 1) {
        return static_cast<int64_t>(static_cast<double>(entries_.front().tempo) / division *
                                    static_cast<double>(ticks) * 1000.0);
    }
    // The last entry below ticks counts; one at exactly ticks is passed over, as its own time is
    // the same moment. With none below, the result is 0.
    const Entry* used = nullptr;
    for (const Entry& e : entries_) {
        if (e.tick < ticks) {
            used = &e;
        } else {
            break;
        }
    }
    if (!used) {
        return 0;
    }
    return used->time + static_cast<int64_t>(static_cast<double>(ticks - used->tick) *
                                             (static_cast<double>(used->tempo) / division) * 1000.0);
}
