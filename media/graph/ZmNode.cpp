/*
 * Carries the behaviour that graph nodes share: clock calls go to the owned clock, connectables
 * are found by name in tables that subclasses fill, and events are handed out to registered
 * receivers. Each receiver entry holds either a queue or a listener object. postEvent walks the
 * entries under the mutex, sending to queues directly and passing listener objects to the event
 * poster, which is made when the first of them registers. State changes made through
 * setCurrentState ask onChangeState first; the state, loop flag and duration are outside the
 * mutex.
 */
#include "ZmNode.h"

#include <cstring>
#include <new>

#include "ZmBasicClock.h"
#include "ZmEvent.h"
#include "ZmEventPoster.h"
#include "ZmLog.h"
#include "ZmPrefetchCompleteEvent.h"
#include "ZmQueue.h"
#include "ZptMutex.h"

ZmNode::ZmNode(ZmManager* manager)
    : manager_(manager), mutex_(ZptMutex::create()), clock_(new ZmBasicClock()) {}

ZmNode::~ZmNode() {
    ZmLog::postDebug("ZmNode:  destructor\n");
    mutex_->lock();
    receivers_.clear();
    mutex_->unlock();
    delete mutex_;
    delete poster_;
    delete clock_;
}

ZmResult ZmNode::startAtTime(ZmTime refTime) {
    return clock_->startAtTime(refTime);
}

ZmResult ZmNode::stopAtTime(ZmTime refTime) {
    return clock_->stopAtTime(refTime);
}

ZmTime ZmNode::getStopTime() {
    return clock_->getStopTime();
}

void ZmNode::stop() {
    clock_->stop();
}

ZmResult ZmNode::setRate(float* rate) {
    return clock_->setRate(rate);
}

float ZmNode::getRate() {
    return clock_->getRate();
}

ZmResult ZmNode::setMediaTime(ZmTime mediaTime) {
    return clock_->setMediaTime(mediaTime);
}

ZmTime ZmNode::getMediaTime() {
    return clock_->getMediaTime();
}

ZmTime ZmNode::getSyncTime() {
    return clock_->getSyncTime();
}

ZmResult ZmNode::setTimeBase(ZmTimeBase* timeBase) {
    ZmLog::postDebug("ZmNode:  setTimeBase ()\n");
    return clock_->setTimeBase(timeBase);
}

ZmTimeBase* ZmNode::getTimeBase() {
    return clock_->getTimeBase();
}

ZmNode::ZmNodeState ZmNode::getState() {
    return state_;
}

ZmTime ZmNode::getStartLatency() {
    return ZmTime(2147483647, 0);
}

ZmTime ZmNode::getLatency() {
    return ZmTime(2147483647, 0);
}

ZmResult ZmNode::listInputs(char**& names, short* count) {
    // The caller gets the node's own table and must not free it. Where a subclass filled nothing,
    // the answer is a null table with count 0, still ZM_OK.
    names = inputNames_;
    if (count) {
        *count = inputCount_;
    }
    return ZM_OK;
}

ZmResult ZmNode::listOutputs(char**& names, short* count) {
    ZmLog::postDebug("ZmNode:  listOutputs () \n");
    names = outputNames_;
    if (count) {
        *count = outputCount_;
    }
    return ZM_OK;
}

namespace {

// The index of the entry named exactly name, or -1.
int findName(char** names, short count, const char* name) {
    if (!names || !name) {
        return -1;
    }
    for (short i = 0; i < count; ++i) {
        // Empty slots are skipped and do not end the search, so a gap in the table hides no later
        // name. Of two equal names the first wins.
        if (names[i] && std::strcmp(names[i], name) == 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace

ZmResult ZmNode::getOutputConnectable(const char* name, ZmOutputConnectable** out) {
    ZmLog::postDebug("ZmNode:  getOutputConnectable () \n");
    int index = findName(outputNames_, outputCount_, name);
    // A name may be listed while its connectable table or slot is still null; that is answered
    // like an unknown name. The out parameter is then set to null, so no stale pointer stays
    // behind.
    ZmOutputConnectable* found = index >= 0 && outputs_ ? outputs_[index] : nullptr;
    if (out) {
        *out = found;
    }
    return found ? ZM_OK : ZM_NO_SUCH_CONNECTABLE;
}

ZmResult ZmNode::getInputConnectable(const char* name, ZmInputConnectable** in) {
    ZmLog::postDebug("ZmNode:  getInputConnectable ()\n");
    int index = findName(inputNames_, inputCount_, name);
    ZmInputConnectable* found = index >= 0 && inputs_ ? inputs_[index] : nullptr;
    if (in) {
        *in = found;
    }
    return found ? ZM_OK : ZM_NO_SUCH_CONNECTABLE;
}

ZmResult ZmNode::setEventListener(ZmQueue* queue) {
    if (!queue) {
        ZmLog::postDebug("ZmNode:  null event queue refused\n");
        return ZM_FAIL;
    }
    mutex_->lock();
    // The null listener marks this as a queue entry. Queues need no poster, so this path cannot
    // fail for lack of one.
    receivers_.push_back({queue, nullptr});
    mutex_->unlock();
    return ZM_OK;
}

ZmResult ZmNode::setEventListener(ZmEventListener* listener) {
    if (!listener) {
        ZmLog::postDebug("ZmNode:  null event listener refused\n");
        return ZM_FAIL;
    }
    mutex_->lock();
    // Tested and made under the mutex, so two threads registering their first listeners at once
    // cannot make two posters.
    if (!poster_) {
        ZmEventPoster* poster = createEventPoster();
        // A poster that is not running counts as a failure. Nothing has been stored or registered
        // yet, so a later call starts afresh.
        if (!poster || !poster->isRunning()) {
            delete poster;
            mutex_->unlock();
            return ZM_OUT_OF_MEMORY;
        }
        poster_ = poster;
    }
    receivers_.push_back({nullptr, listener});
    mutex_->unlock();
    return ZM_OK;
}

ZmResult ZmNode::removeEventListener(ZmQueue* queue) {
    mutex_->lock();
    auto entry = findListenerInList(queue);
    if (entry != receivers_.end()) {
        // Only this entry goes; a queue registered twice still gets one delivery per event. Events
        // already sent to the queue are not taken back.
        receivers_.erase(entry);
    }
    mutex_->unlock();
    return ZM_OK;
}

ZmResult ZmNode::removeEventListener(ZmEventListener* listener) {
    mutex_->lock();
    auto entry = findListenerInList(listener);
    if (entry == receivers_.end()) {
        mutex_->unlock();
        return ZM_OK;
    }
    // For a listener registered twice, the first removal still finds the other entry, so gone is
    // false and the call returns without withdrawing or waiting. The second removal finds none and
    // does both.
    receivers_.erase(entry);
    // Another entry for the same listener keeps it registered, and so keeps its deliveries.
    bool gone = findListenerInList(listener) == receivers_.end();
    // Copied under the mutex because setEventListener may be storing it on another thread; the
    // copy is what the wait after the unlock uses.
    ZmEventPoster* poster = poster_;
    if (gone && poster) {
        // Under the mutex, so that no post of an earlier event can follow the withdrawal.
        poster->withdraw(listener);
    }
    mutex_->unlock();
    // Outside the mutex: the handler running now may itself be waiting for it.
    if (gone && poster) {
        poster->waitUntilNotHandling(listener);
    }
    return ZM_OK;
}

bool ZmNode::deliveringEvents() {
    mutex_->lock();
    // False while no poster exists. Events sent to queues are not counted, and the answer may be
    // outdated once the mutex is released.
    const bool delivering = poster_ && poster_->isDelivering();
    mutex_->unlock();
    return delivering;
}

void ZmNode::setLoop(char loop) {
    loop_ = loop;
}

char ZmNode::getLoop() {
    return loop_;
}

void ZmNode::prefetch() {
    auto* event = new (std::nothrow) ZmPrefetchCompleteEvent(this);
    if (event) {
        // The new event's first reference passes to postEvent, so nothing is released here.
        postEvent(event);
    }
}

const char* ZmNode::stateName(ZmNodeState state) {
    switch (state) {
        case DEAD: return "DEAD";
        case UNINITIALIZED: return "UNINITIALIZED";
        case INITIALIZING: return "INITIALIZING";
        case STOPPED: return "STOPPED";
        case PREFETCHING: return "PREFETCHING";
        case PREFETCHED: return "PREFETCHED";
        case STARTED: return "STARTED";
    }
    return "UNKNOWN";
}

bool ZmNode::onChangeState(ZmNodeState) {
    // The base looks only at the current state, not at the requested one: STOPPED to STARTED
    // passes, while even DEAD to DEAD is refused.
    return state_ != DEAD;
}

ZmResult ZmNode::setDuration(const ZmTime& duration) {
    duration_ = duration;
    return ZM_OK;
}

void ZmNode::postEvent(ZmEvent* event) {
    if (!event) {
        return;
    }
    // Held for the whole walk, so a removal on another thread cannot erase the entry being
    // visited. With two queues the event gains two references here, and the unref at the end drops
    // only the caller's.
    mutex_->lock();
    for (const ZmEventListenerListEntry& entry : receivers_) {
        if (entry.queue) {
            // The receiving side releases this reference once it has handled the event.
            event->ref();
            entry.queue->send(event);
        } else if (entry.listener && poster_) {
            poster_->post(entry.listener, event);
        }
    }
    mutex_->unlock();
    // Destroys an event nobody received.
    event->unref();
}

ZmEventPoster* ZmNode::createEventPoster() {
    // Called by setEventListener with the node's mutex held; the node then owns the result and
    // deletes it.
    return new (std::nothrow) ZmEventPoster(manager_);
}

bool ZmNode::setCurrentState(ZmNodeState state) {
    if (!onChangeState(state)) {
        ZmLog::postDebug("ZmNode: rejecting state change from %s to %s\n", stateName(state_),
                         stateName(state));
        return false;
    }
    state_ = state;
    return true;
}

ZmNode::ReceiverList::iterator ZmNode::findListenerInList(ZmEventListener* listener) {
    for (auto it = receivers_.begin(); it != receivers_.end(); ++it) {
        // Queue entries carry a null listener, so without the queue test a search for a null
        // listener would match one of them.
        if (!it->queue && it->listener == listener) {
            return it;
        }
    }
    return receivers_.end();
}

ZmNode::ReceiverList::iterator ZmNode::findListenerInList(ZmQueue* queue) {
    for (auto it = receivers_.begin(); it != receivers_.end(); ++it) {
        if (it->queue == queue) {
            return it;
        }
    }
    return receivers_.end();
}
