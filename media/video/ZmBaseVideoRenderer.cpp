/*
 * Moves video frames round a loop: getEmptyFrame() hands one to the producer, putFrame() queues it
 * filled, attachFrameFromTime() gives the consumer the one due and releaseFrame() returns it to
 * the empty queue. That is the path for STYLE_DIRECT; with other styles frames are pulled from
 * upstream_. prefetch() and notifyEndOfMedia() just set state or flags and wake run(), which does
 * the waiting and reporting on its own thread. The renderer lock must be re-entrant, since stop()
 * calls flush() while holding it, and it is taken before a queue's lock, not after.
 */
#include "ZmBaseVideoRenderer.h"

#include <new>

#include "ZmBasicClock.h"
#include "ZmDefVideoFrameAllocator.h"
#include "ZmEndOfMediaEvent.h"
#include "ZmManager.h"
#include "ZmOutputConnectable.h"
#include "ZmPrefetchCompleteEvent.h"
#include "ZmQueue.h"
#include "ZmStartEvent.h"
#include "ZmStopAtTimeEvent.h"
#include "ZmStopByRequestEvent.h"
#include "ZmTimeBase.h"
#include "ZmVideoFormat.h"
#include "ZmVideoFrame.h"
#include "ZptThreadManager.h"

namespace {

char kVideoInputName[] = "Video";

// How often a playing renderer looks at its stop time and its end of media.
constexpr uint32_t kStartedPollMs = 100;
// How long one prefetch attempt waits for the producer's first frame.
const ZmTime kPrefetchWait(1, 0);

// A null frame or one that is not a ZmVideoFrame counts as time zero, so it is due at every media
// time from zero up.
ZmTime presentationTime(ZmFrame* frame) {
    auto* video = dynamic_cast<ZmVideoFrame*>(frame);
    return video ? video->getPresentationTime() : ZmTime::zero();
}

ZptThreadManager* threadManagerOf(ZmManager* manager) {
    return manager ? manager->getThreadManager() : ZptThreadManager::getThreadManager();
}

// Takes frames without waiting until the queue answers null. They are deleted and not recycled, so
// this belongs in the destructor, after run() has ended.
void deleteQueuedFrames(ZmQueue* queue) {
    while (auto* frame = static_cast<ZmFrame*>(queue->receive(0, ZmTime()))) {
        delete frame;
    }
}

}  // namespace

ZmBaseVideoRenderer::ZmBaseVideoRenderer(ZmManager* manager)
    : ZmVideoRenderer(manager), emptyFrames_(new ZmQueue()), filledFrames_(new ZmQueue()) {
    ownInputNames_[0] = kVideoInputName;
    ownInputs_[0] = this;
    inputNames_ = ownInputNames_;
    inputs_ = ownInputs_;
    inputCount_ = 1;
    state_ = STOPPED;

    acceptedFormats_ = new (std::nothrow) ZmVideoFormat*[kAcceptedFormatCount];
    if (!acceptedFormats_) {
        return;
    }
    const ZmPixelFormat_s pixelFormats[kAcceptedFormatCount] = {ZM_PIXEL_FORMAT_4,
                                                               ZM_PIXEL_FORMAT_RGB24,
                                                               ZM_PIXEL_FORMAT_1};
    for (long i = 0; i < kAcceptedFormatCount; ++i) {
        acceptedFormats_[i] =
            new (std::nothrow) ZmVideoFormat(-1, -1, pixelFormats[i], ZmFormat::STYLE_DIRECT);
        if (!acceptedFormats_[i]) {
            // Only the entries before i exist: a failure at i = 2 releases 0 and 1. The null
            // pointer then tells listFormats() and the destructor that there are no formats, and
            // no thread is started.
            for (long j = 0; j < i; ++j) {
                acceptedFormats_[j]->unref();
            }
            delete[] acceptedFormats_;
            acceptedFormats_ = nullptr;
            return;
        }
    }
    // Last, because run() uses the state, the queues and the lock from its first pass.
    startThread();
}

ZmBaseVideoRenderer::~ZmBaseVideoRenderer() {
    lock();
    if (getCurrentState() == STARTED) {
        getClock()->stop();
    }
    // Set and notified under the lock, so run() finds DEAD whether it is waiting now or is between
    // two passes.
    setCurrentState(DEAD);
    waitNotify_.notifyAll();
    ZptThread* thread = thread_;
    thread_ = nullptr;
    // The lock has to be free before the wait below, because run() needs it to see DEAD and would
    // otherwise never end. Frames, queues and allocator are freed only after that wait, since a
    // prefetch pass may still be using them.
    unlock();
    if (thread) {
        ZptThreadManager* threads = threadManagerOf(getManager());
        threads->wait(thread, ZPT_WAIT_FOREVER);
        threads->deleteThread(thread);
    }
    inputNames_ = nullptr;
    inputs_ = nullptr;
    inputCount_ = 0;

    // Every frame the renderer still holds goes with it.
    delete heldFrame_;
    // Frames that the producer or the consumer has at this moment are in neither queue, so they
    // are not deleted here and should be given back first.
    deleteQueuedFrames(filledFrames_);
    deleteQueuedFrames(emptyFrames_);
    delete allocator_;

    if (acceptedFormats_) {
        for (long i = 0; i < kAcceptedFormatCount; ++i) {
            acceptedFormats_[i]->unref();
        }
        delete[] acceptedFormats_;
    }
    emptyFrames_->unref();
    filledFrames_->unref();
    if (agreedFormat_) {
        agreedFormat_->unref();
    }
}

// ---- thread ----

uint32_t ZmBaseVideoRenderer::threadEntry(void* renderer) {
    static_cast<ZmBaseVideoRenderer*>(renderer)->run();
    return 0;
}

void ZmBaseVideoRenderer::startThread() {
    ZptThreadManager* threads = threadManagerOf(getManager());
    lock();
    thread_ = threads->create(&ZmBaseVideoRenderer::threadEntry, this, 4, 1, 1);
    if (thread_) {
        threadRunning_ = 1;
    }
    ZptThread* thread = thread_;
    unlock();
    // Started with the lock released and thread_ already stored, so the new thread does not have
    // to wait for this method at its first lock().
    if (thread && threads->start(thread) != ZPT_OK) {
        lock();
        threadRunning_ = 0;
        unlock();
    }
}

// Each pass waits, reads the state under the lock and acts on that copy. waitedIn is the state
// handled by the last pass, and waitMs is the wait that pass asked for, endless when STOPPED and
// 100 ms when STARTED. If prefetch() is called during a STOPPED pass, PREFETCHING differs from
// waitedIn and the endless wait is skipped. notifyEndOfMedia() leaves the state as it is, so a
// wake-up missed there is made good by the next poll.
void ZmBaseVideoRenderer::run() {
    uint32_t waitMs = 0;
    ZmNodeState waitedIn = STOPPED;
    for (;;) {
        lock();
        // A wake-up given while the last pass ran is not lost: a changed state skips the wait.
        if (getCurrentState() != DEAD && getCurrentState() == waitedIn) {
            waitNotify_.wait(waitMs);
        }
        ZmNodeState state = getCurrentState();
        if (state == DEAD) {
            threadRunning_ = 0;
            unlock();
            return;
        }
        unlock();
        waitedIn = state;
        switch (state) {
            case STOPPED:
                waitMs = ZPT_WAIT_FOREVER;
                break;
            case PREFETCHING: {
                lock();
                // prefetched_ was set by an earlier pass, so the frame is already in heldFrame_
                // when the event goes out.
                bool done = prefetched_;
                unlock();
                if (done) {
                    // Stopped before the report, so that whoever hears it finds it stopped.
                    lock();
                    // Looked at again because startAtTime() may have come in since the state was
                    // copied, and STARTED must not be overwritten with STOPPED.
                    if (getCurrentState() == PREFETCHING) {
                        setCurrentState(STOPPED);
                    }
                    unlock();
                    auto* event = new (std::nothrow) ZmPrefetchCompleteEvent(this);
                    if (event) {
                        postEvent(event);
                    }
                    break;
                }
                waitMs = 0;
                if (agreedStyle() == ZmFormat::STYLE_DIRECT) {
                    // Waits without the renderer lock, so other callers are not held up for the
                    // second this can take. After a null, prefetched_ stays 0 and the next pass
                    // tries again as long as the state is still PREFETCHING.
                    auto* frame = static_cast<ZmFrame*>(filledFrames_->receive(1, kPrefetchWait));
                    if (frame) {
                        lock();
                        // A frame left from an earlier prefetch is recycled first; overwriting the
                        // pointer would lose it to a pool that may have only two.
                        if (heldFrame_) {
                            putEmptyFrame(heldFrame_);
                        }
                        heldFrame_ = frame;
                        prefetched_ = 1;
                        unlock();
                    }
                } else {
                    lock();
                    // The range from zero to maxTime() covers all media times, so the frame is not
                    // picked by its time.
                    ZmFrame* frame = upstream_ ? upstream_->getFrameForTime(ZmTime::zero(),
                                                                            ZmTime::maxTime(),
                                                                            kPrefetchWait)
                                               : nullptr;
                    if (heldFrame_) {
                        putEmptyFrame(heldFrame_);
                    }
                    heldFrame_ = frame;
                    prefetched_ = 1;
                    unlock();
                }
                break;
            }
            case STARTED: {
                lock();
                ZmBasicClock* clock = getClock();
                ZmTimeBase* timeBase = clock->getTimeBase();
                ZmTime stopTime = clock->getStopTime();
                // The stop time is a reference time, so it is compared with the time base and not
                // with the media time: a stop time of 101 is reached at a reading of 102.
                // maxTime() means that none is set, and without a time base there is nothing to
                // compare.
                if (timeBase && stopTime != ZmTime::maxTime() && timeBase->getRefTime() >= stopTime) {
                    handleStop();
                    flush();
                    setCurrentState(STOPPED);
                    // Read after the clock has stopped and before the lock is released, so that
                    // the event tells the time of this stop and not of a later start.
                    ZmTime mediaTime = clock->getMediaTime();
                    unlock();
                    auto* event = new (std::nothrow) ZmStopAtTimeEvent(this, mediaTime, stopTime);
                    if (event) {
                        postEvent(event);
                    }
                    waitMs = 0;
                } else if (endOfMedia_ && !loop_) {
                    // handleEOM() takes the lock itself and posts after giving it up; were it
                    // still held here, the event would be posted under the lock.
                    unlock();
                    handleEOM();
                    waitMs = 0;
                } else {
                    unlock();
                    waitMs = kStartedPollMs;
                }
                break;
            }
            default:
                break;
        }
    }
}

// ---- clock and state ----

ZmResult ZmBaseVideoRenderer::startAtTime(ZmTime refTime) {
    lock();
    ZmResult result = ZmNode::startAtTime(refTime);
    ZmTime mediaTime = getClock()->getMediaTime();
    setCurrentState(STARTED);
    // Ends the endless wait of a stopped run(), which then begins to poll. The event is posted
    // once the lock is free, with the media time read inside it.
    waitNotify_.notifyAll();
    unlock();
    auto* event = new (std::nothrow) ZmStartEvent(this, mediaTime, refTime);
    if (event) {
        postEvent(event);
    }
    return result;
}

void ZmBaseVideoRenderer::stop() {
    lock();
    // Only a started renderer has its clock stopped and its frames flushed. The media time is read
    // afterwards in either case, because the event carries it.
    if (getCurrentState() == STARTED) {
        handleStop();
        flush();
        setCurrentState(STOPPED);
    }
    ZmTime mediaTime = getClock()->getMediaTime();
    unlock();
    auto* event = new (std::nothrow) ZmStopByRequestEvent(this, mediaTime);
    if (event) {
        postEvent(event);
    }
}

void ZmBaseVideoRenderer::prefetch() {
    lock();
    if (getCurrentState() == STOPPED) {
        // Cleared before the state changes, or run() would take the last prefetch for this one and
        // report it without a new frame. In any state but STOPPED the call only wakes the thread.
        prefetched_ = 0;
        setCurrentState(PREFETCHING);
    }
    waitNotify_.notifyAll();
    unlock();
}

void ZmBaseVideoRenderer::handleStop() {
    getClock()->stop();
}

// Stops the clock and recycles the frames but leaves the state alone, so getState() still answers
// STARTED. Clearing endOfMedia_ keeps the next poll from reporting the same end again.
void ZmBaseVideoRenderer::handleEOM() {
    lock();
    handleStop();
    flush();
    endOfMedia_ = 0;
    ZmTime mediaTime = getClock()->getMediaTime();
    unlock();
    auto* event = new (std::nothrow) ZmEndOfMediaEvent(this, mediaTime);
    if (event) {
        postEvent(event);
    }
}

ZmNode::ZmNodeState ZmBaseVideoRenderer::getState() {
    lock();
    ZmNodeState state = getCurrentState();
    unlock();
    return state;
}

// This and the following clock methods run the ZmNode version under the renderer lock, because
// run() reads the same clock from its own thread.
ZmResult ZmBaseVideoRenderer::stopAtTime(ZmTime refTime) {
    return locked([&] { return ZmNode::stopAtTime(refTime); });
}

ZmTime ZmBaseVideoRenderer::getStopTime() {
    return locked([&] { return ZmNode::getStopTime(); });
}

ZmResult ZmBaseVideoRenderer::setRate(float* rate) {
    return locked([&] { return ZmNode::setRate(rate); });
}

float ZmBaseVideoRenderer::getRate() {
    return locked([&] { return ZmNode::getRate(); });
}

ZmResult ZmBaseVideoRenderer::setMediaTime(ZmTime mediaTime) {
    return locked([&] { return ZmNode::setMediaTime(mediaTime); });
}

ZmTime ZmBaseVideoRenderer::getMediaTime() {
    return locked([&] { return ZmNode::getMediaTime(); });
}

ZmTime ZmBaseVideoRenderer::getSyncTime() {
    return locked([&] { return ZmNode::getSyncTime(); });
}

ZmResult ZmBaseVideoRenderer::setTimeBase(ZmTimeBase* timeBase) {
    return locked([&] { return ZmNode::setTimeBase(timeBase); });
}

ZmTimeBase* ZmBaseVideoRenderer::getTimeBase() {
    return locked([&] { return ZmNode::getTimeBase(); });
}

char ZmBaseVideoRenderer::getLoop() {
    return locked([&] { return ZmNode::getLoop(); });
}

void ZmBaseVideoRenderer::setLoop(char loop) {
    // Locked by hand because locked() stores the result of the call, which a void function does
    // not have.
    lock();
    ZmNode::setLoop(loop);
    unlock();
}

// ---- consumer side ----

ZmFormat::StreamStyle ZmBaseVideoRenderer::agreedStyle() {
    // Before a format is agreed the style counts as STYLE_DIRECT, so flushing and prefetching then
    // work on filledFrames_.
    lock();
    ZmFormat::StreamStyle style =
        agreedFormat_ ? agreedFormat_->getStreamStyle() : ZmFormat::STYLE_DIRECT;
    unlock();
    return style;
}

// Walks the filled queue, comparing each frame with its successor. With 1.0, 1.5 and 2.1 queued
// and 2.0 asked for, 1.0 is recycled because 1.5 is due too, and 1.5 is returned because 2.1 is
// not. Only neighbours are compared, so the producer must queue frames in order of time.
ZmFrame* ZmBaseVideoRenderer::attachFrameFromTime(const ZmTime& mediaTime, const ZmTime& timeout) {
    lock();
    // Handed over whatever its time is, and cleared under the lock so that flush() cannot recycle
    // a frame the consumer now has.
    if (ZmFrame* held = heldFrame_) {
        heldFrame_ = nullptr;
        unlock();
        return held;
    }
    ZmOutputConnectable* upstream = upstream_;
    unlock();
    if (agreedStyle() != ZmFormat::STYLE_DIRECT) {
        return upstream ? upstream->getFrameForTime(mediaTime, timeout) : nullptr;
    }
    char wait = timeout != ZmTime::zero();
    for (;;) {
        auto* frame = static_cast<ZmFrame*>(filledFrames_->receive(wait, timeout));
        if (!frame) {
            return nullptr;
        }
        // putFrame() takes this lock too, so no frame can be queued between the peek and the push
        // back.
        filledFrames_->lock();
        auto* next = static_cast<ZmFrame*>(filledFrames_->peek());
        if (!next) {
            filledFrames_->unlock();
            return frame;
        }
        ZmTime time = presentationTime(frame);
        if (mediaTime < time) {
            // Not due yet: it stays first in line and the consumer keeps its picture.
            filledFrames_->push(frame);
            filledFrames_->unlock();
            return nullptr;
        }
        // A frame's range ends just before the next one begins: asked for exactly 1.5, the frame
        // at 1.0 is passed over for the one at 1.5.
        if (mediaTime < presentationTime(next)) {
            filledFrames_->unlock();
            return frame;
        }
        filledFrames_->unlock();
        putEmptyFrame(frame);
    }
}

ZmResult ZmBaseVideoRenderer::releaseFrame(ZmFrame* frame) {
    return putEmptyFrame(frame);
}

ZmResult ZmBaseVideoRenderer::setFrameAllocator(ZmFrameAllocator* allocator) {
    lock();
    // The new allocator learns the format before the old one is deleted. If it refuses, the old
    // one stays in place and the caller still owns the one it offered.
    if (agreedFormat_ && allocator) {
        ZmResult result = allocator->setFormat(agreedFormat_);
        if (result != ZM_OK) {
            unlock();
            return result;
        }
    }
    delete allocator_;
    allocator_ = allocator;
    unlock();
    return ZM_OK;
}

// ---- producer side ----

ZmResult ZmBaseVideoRenderer::connectTo(ZmOutputConnectable* output) {
    lock();
    // The pointer is only stored; the renderer does not delete the output.
    upstream_ = output;
    unlock();
    return ZM_OK;
}

ZmOutputConnectable* ZmBaseVideoRenderer::connectedTo() {
    lock();
    ZmOutputConnectable* output = upstream_;
    unlock();
    return output;
}

// Recycled frames are used before new ones are made. ZM_BUSY means the allocator has reached its
// limit, so only then is it worth waiting for a frame to come back; other failures answer null at
// once. A zero timeout does not wait at all.
ZmFrame* ZmBaseVideoRenderer::getEmptyFrame(const ZmTime& timeout) {
    char wait = timeout != ZmTime::zero();
    if (emptyFrames_->length() > 0) {
        return static_cast<ZmFrame*>(emptyFrames_->receive(wait, timeout));
    }
    ZmFrame* frame = nullptr;
    lock();
    ZmResult result = allocator_ ? allocator_->allocateFrame(&frame) : ZM_NO_FORMAT;
    unlock();
    if (result == ZM_OK) {
        return frame;
    }
    if (result == ZM_BUSY) {
        return static_cast<ZmFrame*>(emptyFrames_->receive(wait, timeout));
    }
    return nullptr;
}

ZmResult ZmBaseVideoRenderer::putEmptyFrame(ZmFrame* frame) {
    if (frame) {
        // push() puts the frame at the head of the queue, so the one given back last is used
        // first. A null frame is ignored and still answered with ZM_OK.
        emptyFrames_->push(frame);
    }
    return ZM_OK;
}

void ZmBaseVideoRenderer::notifyEndOfMedia() {
    lock();
    endOfMedia_ = 1;
    waitNotify_.notifyAll();
    unlock();
}

ZmResult ZmBaseVideoRenderer::putFrame(ZmFrame* frame) {
    if (!frame) {
        return ZM_FAIL;
    }
    filledFrames_->lock();
    // send() adds at the end, where push() would jump the line. A prefetch in run() waits on this
    // queue itself, so waitNotify_ needs no signal.
    filledFrames_->send(frame);
    filledFrames_->unlock();
    return ZM_OK;
}

ZmResult ZmBaseVideoRenderer::setFormat(ZmFormat* format) {
    if (!format || format->getFormatType() != ZM_VIDEO_FORMAT) {
        return ZM_CANNOT_RENDER;
    }
    lock();
    // Referenced before the old one is released, so that setting the same format again cannot
    // destroy it in between.
    format->ref();
    if (agreedFormat_) {
        agreedFormat_->unref();
    }
    agreedFormat_ = format;
    if (!allocator_) {
        allocator_ = new (std::nothrow) ZmDefVideoFrameAllocator();
        if (!allocator_) {
            unlock();
            return ZM_OUT_OF_MEMORY;
        }
    }
    ZmResult result = allocator_->setFormat(format);
    unlock();
    return result;
}

ZmFormat* ZmBaseVideoRenderer::getFormat() {
    lock();
    ZmFormat* format = agreedFormat_;
    unlock();
    // No reference is added for the caller, who must take one to keep the format beyond the next
    // setFormat().
    return format;
}

ZmResult ZmBaseVideoRenderer::listFormats(ZmFormat**& formats, short* count) {
    if (!acceptedFormats_) {
        return ZM_OUT_OF_MEMORY;
    }
    // The array is new and the caller frees it with delete[]; the formats in it still belong to
    // the renderer and carry no extra reference.
    formats = new (std::nothrow) ZmFormat*[kAcceptedFormatCount];
    if (!formats) {
        return ZM_OUT_OF_MEMORY;
    }
    for (long i = 0; i < kAcceptedFormatCount; ++i) {
        formats[i] = acceptedFormats_[i];
    }
    if (count) {
        *count = kAcceptedFormatCount;
    }
    return ZM_OK;
}

// Recycles the held frame and then whatever waits in the filled queue or, for other styles,
// upstream. A frame the consumer has attached is not touched and comes back through
// releaseFrame().
void ZmBaseVideoRenderer::flush() {
    lock();
    if (heldFrame_) {
        putEmptyFrame(heldFrame_);
        heldFrame_ = nullptr;
    }
    ZmOutputConnectable* upstream = upstream_;
    unlock();
    if (agreedStyle() != ZmFormat::STYLE_DIRECT) {
        while (upstream) {
            // A zero timeout takes only what is ready now, so the loop ends at the first null.
            ZmFrame* frame = upstream->getFrameForTime(ZmTime::zero(), ZmTime::maxTime(), ZmTime::zero());
            if (!frame) {
                break;
            }
            putEmptyFrame(frame);
        }
        return;
    }
    // Held over the whole loop, so putFrame() waits until the queue has been emptied.
    filledFrames_->lock();
    while (auto* frame = static_cast<ZmFrame*>(filledFrames_->receive(0, ZmTime()))) {
        putEmptyFrame(frame);
    }
    filledFrames_->unlock();
}
