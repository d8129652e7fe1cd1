#include "VbPriorityQueueElement.h"

#include "VbPriorityQueue.h"
#include "ZpLog.h"

VbPriorityQueueElement::~VbPriorityQueueElement()
{
    if (mQueue) {
        // Leaving it queued would leave the queue a dangling pointer to hand out.
        ZpLog::postError(0xc0000002u, "A queue element was destroyed while still queued");
        mQueue->remove(this);
    }
}
