/*
 * Lets a request and its answer cross threads: the request holds its own reference to the reply
 * queue until it is destroyed.
 */
#include "ZmPlayerAPIEvent.h"

#include <new>

#include "ZmQueue.h"

ZmPlayerAPIEvent::ZmPlayerAPIEvent(long code, ZmQueue* replyQueue)
    : code(code), replyQueue(replyQueue) {
    if (replyQueue) {
        replyQueue->ref();
    }
}

ZmPlayerAPIEvent::~ZmPlayerAPIEvent() {
    if (replyQueue) {
        replyQueue->unref();
    }
}

bool ZmPlayerAPIEvent::answer(ZmResult result) {
    if (!replyQueue) {
        return true;
    }
    auto* cell = new (std::nothrow) ZmResult(result);
    if (!cell) {
        // The request stays intact, so the caller can still release it.
        return false;
    }
    replyQueue->send(cell);
    return true;
}
