#include "ZmEventPoster.h"

#include <new>
#include <vector>

#include "ZmEvent.h"
#include "ZmEventListener.h"
#include "ZmLog.h"
#include "ZmManager.h"
#include "ZmQueue.h"
#include "ZptThreadManager.h"

namespace {

struct PosterMessage {
    ZmEventListener* listener;
    ZmEvent* event;
};

void release(void* message) {
    auto* m = static_cast<PosterMessage*>(message);
    m->event->unref();
    delete m;
}

}  // namespace

ZmEventPoster::ZmEventPoster(ZmManager* manager)
    : manager_(manager),
      threadManager_(manager ? manager->getThreadManager() : nullptr),
      queue_(new ZmQueue()) {
    if (!threadManager_) {
        threadManager_ = ZptThreadManager::getThreadManager();
    }
    lock_.lock();
    ZptThread* thread = threadManager_->create(&ZmEventPoster::callRun, this, 4, 1, 1);
    if (thread && ZptSucceeded(threadManager_->start(thread))) {
        thread_ = thread;
        running_ = true;
    } else {
        threadManager_->deleteThread(thread);
    }
    lock_.unlock();
}

ZmEventPoster::~ZmEventPoster() {
    ZmLog::postDebug("ZmEventPoster:  destructing\n");
    lock_.lock();
    ZptThread* thread = thread_;
    if (thread) {
        quitRequested_ = true;
        lock_.notifyAll();
        lock_.unlock();
        threadManager_->wait(thread, ZPT_WAIT_FOREVER);
        threadManager_->deleteThread(thread);
        lock_.lock();
        thread_ = nullptr;
    }
    lock_.unlock();
    // Undelivered messages each hold a reference of their event.
    queue_->withdraw([](void*) { return true; }, release);
    queue_->unref();
    ZmLog::postDebug("ZmEventPoster:  done destructing\n");
}

bool ZmEventPoster::isRunning() {
    lock_.lock();
    bool running = running_;
    lock_.unlock();
    return running;
}

void ZmEventPoster::post(ZmEventListener* listener, ZmEvent* event) {
    auto* message = new (std::nothrow) PosterMessage{listener, event};
    if (!message) {
        return;
    }
    event->ref();
    lock_.lock();
    queue_->send(message);
    lock_.notifyAll();
    lock_.unlock();
}

void ZmEventPoster::withdraw(ZmEventListener* listener) {
    std::vector<void*> withdrawn;
    lock_.lock();
    queue_->withdraw(
        [listener](void* message) { return static_cast<PosterMessage*>(message)->listener == listener; },
        [&withdrawn](void* message) { withdrawn.push_back(message); });
    lock_.unlock();
    // Released outside the locks: the last release runs the event's destructor.
    for (void* message : withdrawn) {
        release(message);
    }
}

void ZmEventPoster::waitUntilNotHandling(ZmEventListener* listener) {
    lock_.lock();
    if (!thread_ || !threadManager_->isCurrentThread(thread_)) {
        while (handling_ == listener) {
            lock_.wait(ZPT_WAIT_FOREVER);
        }
    }
    lock_.unlock();
}

uint32_t ZmEventPoster::callRun(void* poster) {
    static_cast<ZmEventPoster*>(poster)->run();
    return 0;
}

void ZmEventPoster::run() {
    for (;;) {
        lock_.lock();
        if (quitRequested_) {
            ZmLog::postDebug("ZmEventPoster:  time to die!\n");
            running_ = false;
            lock_.unlock();
            ZmLog::postDebug("ZmEventPoster:  Goodbye cruel world!!\n");
            return;
        }
        // Checked and waited for under the lock that post holds while sending: no post
        // can slip in between.
        if (!queue_->poll()) {
            lock_.wait(ZPT_WAIT_FOREVER);
            lock_.unlock();
            continue;
        }
        // Taken under the lock so that a withdrawal either removes the message first or
        // finds its listener marked as handling.
        auto* message = static_cast<PosterMessage*>(queue_->receive(0, ZmTime()));
        if (message) {
            handling_ = message->listener;
        }
        lock_.unlock();
        if (!message) {
            continue;
        }
        message->listener->handleEvent(message->event);
        lock_.lock();
        handling_ = nullptr;
        lock_.notifyAll();
        lock_.unlock();
        release(message);
    }
}
