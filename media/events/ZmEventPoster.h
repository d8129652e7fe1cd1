#pragma once
// Calls a node's listener objects on a thread other than the node's, so that a node never
// runs foreign code on its own threads or under its own lock. Each post is a {listener,
// event} message holding one reference of the event; they are delivered in order, one at a
// time. The delivering threads are shared by every poster of the process: a poster with
// messages waits in line for one, which delivers one message and puts the poster back in
// line while it has more. The pool grows while every thread of it is busy, so a listener
// that waits for another poster's delivery does not hold that delivery up.
#include <thread>

#include "ZptWaitNotify.h"

class ZmEvent;
class ZmEventListener;
class ZmManager;
class ZmQueue;

class ZmEventPoster {
public:
    // isRunning() tells whether a delivering thread could be had. The threads are the
    // process's, whichever manager the poster serves.
    explicit ZmEventPoster(ZmManager* manager);
    ZmEventPoster(const ZmEventPoster&) = delete;
    ZmEventPoster& operator=(const ZmEventPoster&) = delete;
    // Waits for a delivery under way and releases the events still queued without calling
    // their listeners. Never called from one of its own listeners' handleEvent.
    virtual ~ZmEventPoster();

    bool isRunning();
    // Whether events posted have not all been delivered yet: queued, or being handled.
    bool isDelivering();

    // Queues event for listener, with a reference of its own. Without memory for the
    // message the event is dropped for this listener.
    void post(ZmEventListener* listener, ZmEvent* event);
    // Releases the events still queued for listener; they never reach it.
    void withdraw(ZmEventListener* listener);
    // Returns once no handleEvent call of listener runs; at once on the thread delivering
    // to it, where that call is the caller itself.
    void waitUntilNotHandling(ZmEventListener* listener);

private:
    friend class ZmEventPosterThreads;

    // Delivers the next message, if any; whether the poster has more and stays in line.
    // Once it answers false the poster is not touched again by the delivering thread.
    bool deliverNext();

    ZmQueue* queue_;
    ZptWaitNotify lock_;
    bool running_ = false;
    bool quitRequested_ = false;
    // In line for a delivering thread, or being served by one.
    bool scheduled_ = false;
    // The listener whose handleEvent runs now, and the thread running it, for removals that
    // must outwait it.
    ZmEventListener* handling_ = nullptr;
    std::thread::id handlingThread_;
};
