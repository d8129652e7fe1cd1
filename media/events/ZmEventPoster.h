#pragma once
// Calls a node's listener objects on a thread of its own, so that a node never runs foreign
// code on its own threads or under its own lock. Each post is a {listener, event} message
// holding one reference of the event; the thread delivers them in order, one at a time.
#include "ZptWaitNotify.h"

class ZmEvent;
class ZmEventListener;
class ZmManager;
class ZmQueue;
class ZptThread;
class ZptThreadManager;

class ZmEventPoster {
public:
    // Starts the thread through the manager's thread manager (the process's one without a
    // manager); isRunning() tells whether that worked.
    explicit ZmEventPoster(ZmManager* manager);
    ZmEventPoster(const ZmEventPoster&) = delete;
    ZmEventPoster& operator=(const ZmEventPoster&) = delete;
    // Ends the thread and releases the events still queued without calling their listeners.
    // Never called on the poster's own thread.
    virtual ~ZmEventPoster();

    bool isRunning();

    // Queues event for listener, with a reference of its own. Without memory for the
    // message the event is dropped for this listener.
    void post(ZmEventListener* listener, ZmEvent* event);
    // Releases the events still queued for listener; they never reach it.
    void withdraw(ZmEventListener* listener);
    // Returns once no handleEvent call of listener runs; at once on the poster thread, where
    // that call is the caller itself.
    void waitUntilNotHandling(ZmEventListener* listener);

private:
    static uint32_t callRun(void* poster);
    void run();

    ZmManager* manager_;
    ZptThreadManager* threadManager_;
    ZmQueue* queue_;
    ZptWaitNotify lock_;
    ZptThread* thread_ = nullptr;
    bool running_ = false;
    bool quitRequested_ = false;
    // The listener whose handleEvent runs now, for removals that must outwait it.
    ZmEventListener* handling_ = nullptr;
};
