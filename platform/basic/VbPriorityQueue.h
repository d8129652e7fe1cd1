#pragma once

#include "VbPriorityQueueElement.h"

#include <array>
#include <cstdint>
#include <map>
#include <utility>

// Priority queue of elements it does not own. Lowest number first; equal numbers in
// arrival order. Not locked: callers guard it (the transaction manager does).
class VbPriorityQueue {
public:
    explicit VbPriorityQueue(int32_t sizeHint = 16);
    // Elements still queued are let go (not deleted).
    ~VbPriorityQueue();
    VbPriorityQueue(const VbPriorityQueue&) = delete;
    VbPriorityQueue& operator=(const VbPriorityQueue&) = delete;

    // False (and logged) for null or an element already in a queue.
    bool enQueue(VbPriorityQueueElement* element, uint8_t priority);
    // The first element of priority at most max, or null.
    VbPriorityQueueElement* deQueue(uint8_t max = 255);
    // Number of queued elements of priority at most max.
    int32_t getSize(uint8_t max = 255) const;
    // Element i (from 0) in hand-out order, or null.
    VbPriorityQueueElement* getIth(int32_t i) const;
    // True when the element was queued here and has been taken out.
    bool remove(VbPriorityQueueElement* element);

    // Ages the elements whose priority lies above low and up to high: an element moves
    // one number down for every `step` elements handed out since it arrived (or last
    // moved), never below low, keeping its arrival order. So a waiting element reaches
    // low and is then overtaken only by elements older than itself. Answers the number
    // of elements moved: non-zero means another pass is wanted. Consecutive passes
    // with nothing handed out between them come to 0.
    int32_t reprioritize(uint8_t low, uint8_t high, uint32_t step);

private:
    using Key = std::pair<uint8_t, uint64_t>; // priority, arrival
    std::map<Key, VbPriorityQueueElement*> mElements;
    std::array<int32_t, 256> mCountByPriority{};
    uint64_t mNextSequence = 0;
    uint64_t mHandedOut = 0;
};
