#pragma once

#include <cstdint>

class VbPriorityQueue;

// Something that can wait in a VbPriorityQueue. The queue sets the priority when it
// takes the element; 255 until then.
class VbPriorityQueueElement {
public:
    VbPriorityQueueElement() = default;
    // A copy is not queued, whatever the original is.
    VbPriorityQueueElement(const VbPriorityQueueElement&) {}
    VbPriorityQueueElement& operator=(const VbPriorityQueueElement&) { return *this; }
    // Destroying a queued element takes it out of its queue first.
    virtual ~VbPriorityQueueElement();

    uint8_t getPriority() const { return mPriority; }
    bool isQueued() const { return mQueue != nullptr; }

private:
    friend class VbPriorityQueue;
    uint8_t mPriority = 255;
    VbPriorityQueue* mQueue = nullptr;
    uint64_t mSequence = 0; // arrival order
    uint64_t mAgeMark = 0;  // queue hand-out count when it last moved up
};
