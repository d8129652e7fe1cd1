/*
 * Orders borrowed elements in a map keyed by priority and then arrival number, so the map's first
 * entry is the next to hand out. Each element carries its own key parts and a pointer back to its
 * queue, which lets it be taken out without a scan. The map key, the element's fields and the
 * per-priority counts must change together. Ageing is measured in elements handed out, not in
 * time.
 */
#include "VbPriorityQueue.h"

#include "ZpLog.h"

#include <vector>

VbPriorityQueue::VbPriorityQueue(int32_t /*sizeHint*/)
{
}

VbPriorityQueue::~VbPriorityQueue()
{
    // Without this an element outliving the queue would call remove on a destroyed object from its
    // destructor.
    for (auto& [key, element] : mElements)
        element->mQueue = nullptr;
}

bool VbPriorityQueue::enQueue(VbPriorityQueueElement* element, uint8_t priority)
{
    if (!element) {
        ZpLog::postError(0xc0000003u, "VbPriorityQueue::enQueue: null element");
        return false;
    }
    if (element->mQueue) {
        ZpLog::postError(0xc0000003u, "VbPriorityQueue::enQueue: element is already queued");
        return false;
    }
    element->mPriority = priority;
    element->mQueue = this;
    element->mSequence = mNextSequence++;
    element->mAgeMark = mHandedOut;
    mElements.emplace(Key{priority, element->mSequence}, element);
    ++mCountByPriority[priority];
    return true;
}

VbPriorityQueueElement* VbPriorityQueue::deQueue(uint8_t max)
{
    auto it = mElements.begin();
    if (it == mElements.end() || it->first.first > max)
        return nullptr;
    VbPriorityQueueElement* element = it->second;
    mElements.erase(it);
    --mCountByPriority[element->mPriority];
    element->mQueue = nullptr;
    // Advances the clock that reprioritize ages by; remove leaves it alone.
    ++mHandedOut;
    return element;
}

int32_t VbPriorityQueue::getSize(uint8_t max) const
{
    int32_t n = 0;
    // An int counter, since a uint8_t would wrap at 255 and never end the loop when max is 255.
    for (int p = 0; p <= max; ++p)
        n += mCountByPriority[static_cast<size_t>(p)];
    return n;
}

VbPriorityQueueElement* VbPriorityQueue::getIth(int32_t i) const
{
    if (i < 0 || i >= static_cast<int32_t>(mElements.size()))
        return nullptr;
    auto it = mElements.begin();
    std::advance(it, i);
    return it->second;
}

bool VbPriorityQueue::remove(VbPriorityQueueElement* element)
{
    if (!element || element->mQueue != this)
        return false;
    mElements.erase(Key{element->mPriority, element->mSequence});
    --mCountByPriority[element->mPriority];
    element->mQueue = nullptr;
    return true;
}

int32_t VbPriorityQueue::reprioritize(uint8_t low, uint8_t high, uint32_t step)
{
    if (low >= high)
        return 0;
    if (step == 0)
        step = 1;
    // Collect first: moving an element re-keys it within the range being walked.
    std::vector<VbPriorityQueueElement*> due;
    // low + 1 cannot wrap, because low is below high here.
    for (auto it = mElements.lower_bound(Key{static_cast<uint8_t>(low + 1), 0});
         it != mElements.end() && it->first.first <= high; ++it) {
        VbPriorityQueueElement* e = it->second;
        if (mHandedOut - e->mAgeMark >= step)
            due.push_back(e);
    }
    for (VbPriorityQueueElement* e : due) {
        uint64_t levels = (mHandedOut - e->mAgeMark) / step;
        uint64_t room = static_cast<uint64_t>(e->mPriority - low);
        if (levels > room)
            levels = room;
        mElements.erase(Key{e->mPriority, e->mSequence});
        --mCountByPriority[e->mPriority];
        e->mPriority = static_cast<uint8_t>(e->mPriority - levels);
        // Only the steps used up are added, so the remainder counts next time. With step 10, low
        // 2, priority 5 and 25 handed out since the mark, the element moves to 3, the mark
        // advances by 20 and 5 carry over.
        e->mAgeMark += levels * step;
        // Same arrival number: among its new equals it takes its place by age.
        mElements.emplace(Key{e->mPriority, e->mSequence}, e);
        ++mCountByPriority[e->mPriority];
    }
    return static_cast<int32_t>(due.size());
}
