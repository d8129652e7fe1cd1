#pragma once
// An event that counts its destructions in a tally the test owns, so a test can tell when
// the last reference went and that it went only once.
#include <atomic>

#include "ZmEvent.h"

struct EventTally {
    std::atomic<int> destroyed{0};
    // Waits until at least count events were destroyed; false after a generous limit.
    bool waitForDestroyed(int count);
};

class CountingEvent : public ZmEvent {
public:
    CountingEvent(ZmNode* source, ZmEventType_s type, EventTally* tally)
        : ZmEvent(source, type), tally_(tally) {}

protected:
    ~CountingEvent() override;

private:
    EventTally* tally_;
};
