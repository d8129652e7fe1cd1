/*
 * Carries video frames from a producer to the connected input, through a queue or directly, as the
 * style given to initFormats decides. In the queued style the consumer takes frames by time, and
 * those that are late or dropped are counted and returned through giveBack. initFormats has to
 * come before setFormat, which compares against the own format. The queue's mutex also guards the
 * last requested time.
 */
#include "ZmVideoOutputConnectable.h"

#include <new>

#include "ZmInputConnectable.h"
#include "ZmLog.h"
#include "ZmQueue.h"
#include "ZmVideoFrame.h"

ZmVideoOutputConnectable::ZmVideoOutputConnectable() : frames_(new ZmQueue()) {}

ZmVideoOutputConnectable::~ZmVideoOutputConnectable() {
    // Queued frames are the consumer's; the queue itself would only free their cells.
    while (ZmVideoFrame* frame = takeQueued(ZmTime())) {
        if (input_) {
            input_->putEmptyFrame(frame);
        } else {
            delete frame;
        }
    }
    if (agreedFormat_) {
        agreedFormat_->unref();
    }
    if (ownFormat_) {
        ownFormat_->unref();
    }
    frames_->unref();
    ZmLog::postDebug("ZmVOC: dropped frames = %i\n", static_cast<int>(droppedFrames_.load()));
}

ZmResult ZmVideoOutputConnectable::initFormats(short width, short height,
                                               ZmPixelFormat_s pixelFormat,
                                               ZmFormat::StreamStyle style) {
    auto* format = new (std::nothrow) ZmVideoFormat(width, height, pixelFormat, style);
    if (!format) {
        return ZM_OUT_OF_MEMORY;
    }
    // The old format is released only now that the new one exists; on failure the earlier format
    // and style stay in force.
    if (ownFormat_) {
        ownFormat_->unref();
    }
    ownFormat_ = format;
    streamStyle_ = style;
    return ZM_OK;
}

void ZmVideoOutputConnectable::initConnectable(ZmNode* node) {
    node_ = node;
}

ZmResult ZmVideoOutputConnectable::setFormat(ZmFormat* format) {
    if (!format || format->getFormatType() != ZM_VIDEO_FORMAT) {
        return ZM_WRONG_FORMAT_TYPE;
    }
    auto* video = static_cast<ZmVideoFormat*>(format);
    // Every field must be equal. Unlike in ZmVideoFormat::match, a width or height of -1 or
    // STYLE_ANY is no wildcard here.
    if (!ownFormat_ || video->getWidth() != ownFormat_->getWidth() ||
        video->getHeight() != ownFormat_->getHeight() ||
        video->getPixelFormat() != ownFormat_->getPixelFormat() ||
        video->getStreamStyle() != ownFormat_->getStreamStyle()) {
        return ZM_FAIL;
    }
    // The copy leaves the caller's reference alone, and an earlier agreement stands until the copy
    // is made.
    auto* copy = new (std::nothrow) ZmVideoFormat(*video);
    if (!copy) {
        return ZM_OUT_OF_MEMORY;
    }
    if (agreedFormat_) {
        agreedFormat_->unref();
    }
    agreedFormat_ = copy;
    formatAgreed_ = 1;
    return ZM_OK;
}

ZmFormat* ZmVideoOutputConnectable::getFormat() {
    return formatAgreed_ ? agreedFormat_ : nullptr;
}

ZmResult ZmVideoOutputConnectable::listFormats(ZmFormat**& formats, short* count) {
    return listOwnFormat(ownFormat_, formats, count);
}

ZmNode* ZmVideoOutputConnectable::getNode() {
    return node_;
}

void ZmVideoOutputConnectable::flush() {}

ZmResult ZmVideoOutputConnectable::connectTo(ZmInputConnectable* input) {
    if (input_) {
        ZmLog::postDebug("ZmVideoOutputConnectable:  trying to connect after already connected!\n");
        return ZM_FAIL;
    }
    input_ = input;
    return ZM_OK;
}

ZmInputConnectable* ZmVideoOutputConnectable::connectedTo() {
    return input_;
}

ZmResult ZmVideoOutputConnectable::setSuggestedFrameRate(float rate) {
    suggestedFrameRate_ = rate;
    return ZM_OK;
}

void ZmVideoOutputConnectable::setActive(char active) {
    active_ = active;
}

char ZmVideoOutputConnectable::isActive() {
    return active_;
}

ZmFrame* ZmVideoOutputConnectable::getFrameForTime(ZmTime, ZmTime, ZmTime timeout) {
    return takeQueued(timeout);
}

ZmFrame* ZmVideoOutputConnectable::getFrameForTime(ZmTime time, ZmTime timeout) {
    frames_->lock();
    lastRequestedTime_ = time;
    frames_->unlock();
    for (;;) {
        // Waits without holding the queue's mutex. The timeout applies to each pass of the loop,
        // not to the call as a whole.
        ZmVideoFrame* frame = takeQueued(timeout);
        if (!frame) {
            ZmLog::postDebug("ZmVOC: no frame in queue\n");
            return nullptr;
        }
        // Under the queue's mutex, so that a drop by the producer cannot hand the next
        // frame back while its time is read.
        frames_->lock();
        auto* next = static_cast<ZmVideoFrame*>(static_cast<ZmFrame*>(frames_->peek()));
        if (!next) {
            frames_->unlock();
            ZmLog::postDebug("ZmVOC: no next frame, returning current\n");
            return frame;
        }
        const ZmTime shown = frame->getPresentationTime();
        const ZmTime following = next->getPresentationTime();
        // With frames at 1, 2 and 3 and a request for 2.5, frame 1 goes back because 2 has already
        // come; on the next pass frame 2 is answered because 3 has not. A successor due exactly at
        // the requested time also replaces the current frame.
        if (time >= following) {
            frames_->unlock();
            ZmLog::postDebug("ZmVOC: skipping frame, too late. Giving back.\n");
            ++droppedFrames_;
            // Called after the unlock, so the input's code does not run under the queue's mutex.
            giveBack(frame);
            continue;
        }
        // With frames at 2 and 3 and a request for 1, frame 2 returns to the queue and the answer
        // is null.
        if (time < shown) {
            // Not due yet: it stays the next frame to show.
            frames_->push(static_cast<ZmFrame*>(frame));
            frames_->unlock();
            return nullptr;
        }
        frames_->unlock();
        ZmLog::postDebug("ZmVOC: curFrame <= curTime <= nextFrame\n");
        return frame;
    }
}

ZmResult ZmVideoOutputConnectable::queueFrame(ZmVideoFrame* frame) {
    if (!frame) {
        return ZM_FAIL;
    }
    // Queued frames are accepted even before an input is connected; they wait for the consumer.
    if (streamStyle_ == ZmFormat::STYLE_QUEUED) {
        frames_->lock();
        frames_->send(static_cast<ZmFrame*>(frame));
        frames_->unlock();
        return ZM_OK;
    }
    if (!input_) {
        // The frame has not been taken, so it still belongs to the caller.
        return ZM_FAIL;
    }
    input_->putFrame(frame);
    return ZM_OK;
}

ZmResult ZmVideoOutputConnectable::dropFrame() {
    // Holding the mutex keeps this removal from falling between the consumer's peek and its
    // reading of that frame's time. The zero timeout means there is no waiting while it is held.
    frames_->lock();
    ZmVideoFrame* frame = takeQueued(ZmTime());
    frames_->unlock();
    if (!frame) {
        ZmLog::postDebug("ZmVOC: dropFrame found no frame to drop\n");
        return ZM_OK;
    }
    ZmLog::postDebug("ZmVOC: dropping frame for time %8.3f\n",
                     frame->getPresentationTime().getValue());
    ++droppedFrames_;
    giveBack(frame);
    return ZM_OK;
}

ZmTime ZmVideoOutputConnectable::getLastRequestedFrameTime() {
    frames_->lock();
    // Copied under the mutex, so that a request on another thread cannot change the time halfway
    // through the copy.
    ZmTime time = lastRequestedTime_;
    frames_->unlock();
    return time;
}

ZmVideoFrame* ZmVideoOutputConnectable::takeQueued(const ZmTime& timeout) {
    char wait = timeout != ZmTime() ? 1 : 0;
    // Frames enter the queue as ZmFrame pointers, so the result is cast back to that type first
    // and only then to ZmVideoFrame.
    return static_cast<ZmVideoFrame*>(static_cast<ZmFrame*>(frames_->receive(wait, timeout)));
}

void ZmVideoOutputConnectable::giveBack(ZmVideoFrame* frame) {
    // The consumer made the frame; without one connected nobody else can free it.
    if (input_) {
        input_->putEmptyFrame(frame);
    } else {
        delete frame;
    }
}
