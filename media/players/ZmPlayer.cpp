/*
 * Runs a media player as a message loop. Public calls become requests in one queue, events from
 * the renderers arrive in a second, and the loop works through both under the player's lock. A
 * caller that needs an answer blocks on a reply queue of its own, while getters wait for the
 * request queue to drain and then read directly. The loop runs on a thread of the player or in
 * passes of a shared pool. On it, the methods ending in All carry a change to the clock and the
 * renderers behind the outputs. waitAndShutdown ends the loop.
 */
#include "ZmPlayer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ZmAudioRendererNode.h"
#include "ZmBasicClock.h"
#include "ZmCatastrophicErrorEvent.h"
#include "ZmDurationChangedEvent.h"
#include "ZmEndOfMediaEvent.h"
#include "ZmInputConnectable.h"
#include "ZmManager.h"
#include "ZmOutputConnectable.h"
#include "ZmPlayerAPIEvent.h"
#include "ZmPullDataSource.h"
#include "ZmQueue.h"
#include "ZmMediaNaming.h"
#include "ZpLogOwner.h"
#include "ZmQueueWaiter.h"
#include "ZmShutdownEvent.h"
#include "ZmStartEvent.h"
#include "ZmStopAtTimeEvent.h"
#include "ZmStopByRequestEvent.h"
#include "ZmTimeBase.h"
#include "ZmTimeSource.h"
#include "ZmVideoRenderer.h"
#include "ZptThreadManager.h"

namespace {

// Thread parameters every media thread is made with.
constexpr int kThreadPriority = 4;
constexpr int kThreadFlags = 1;
constexpr int kThreadStack = 1;

// These results mean that no handler dealt with the request: sendRequest turned it away, or the
// loop ended while it was still queued.
bool isGuardAnswer(ZmResult result) {
    return result == ZM_PLAYER_DEAD || result == ZM_BLOCKING_ON_PLAYER_THREAD ||
           result == ZM_OUT_OF_MEMORY;
}

}  // namespace

ZmPlayer::ZmPlayer(ZmManager* manager, ZmDataSource* source)
    : ZmNode(manager),
      threadManager_(manager ? manager->getThreadManager() : ZptThreadManager::getThreadManager()),
      dataSource_(source),
      apiQueue_(new ZmQueue()),
      nodeEventQueue_(new ZmQueue()),
      waiter_(new ZmQueueWaiter(apiQueue_, nodeEventQueue_, nullptr)) {
    state_ = UNINITIALIZED;
    // A player waiting for its data hears at once when it comes.
    if (auto* pull = dynamic_cast<ZmPullDataSource*>(source)) {
        // The listener keeps the bare queue pointer, so the destructor has to clear it before it
        // releases the queue.
        pull->setAvailableListener(this, [queue = nodeEventQueue_, this] {
            // Any message wakes the wait; the run loop drops one it does not know.
            if (auto* event = new (std::nothrow) ZmEvent(this, 0)) queue->send(event);
        });
    }
}

// Whatever can still send into the queues is cut off first; only then are the queues emptied and
// released. Requests left over are answered, because a caller may be blocked on the reply queue.
ZmPlayer::~ZmPlayer() {
    apiQueue_->setWake(nullptr);
    nodeEventQueue_->setWake(nullptr);
    if (auto* pull = dynamic_cast<ZmPullDataSource*>(dataSource_)) pull->clearAvailableListener(this);
    // Nodes that outlive the player must not keep delivering into its queue.
    while (SubNode* record = subNodes_) {
        // The head moves on before the record is deleted. The nodes themselves stay alive here;
        // destroyAll is the one that deletes them.
        subNodes_ = record->next;
        record->node->removeEventListener(nodeEventQueue_);
        delete record;
    }
    // The waiter was built on both queues, so it lets go of them while they still exist.
    waiter_->removeQueue(apiQueue_);
    waiter_->removeQueue(nodeEventQueue_);
    delete waiter_;
    while (auto* request = static_cast<ZmPlayerAPIEvent*>(apiQueue_->receive(0, ZmTime()))) {
        request->answer(ZM_PLAYER_DEAD);
        request->unref();
    }
    while (auto* event = static_cast<ZmEvent*>(nodeEventQueue_->receive(0, ZmTime()))) {
        event->unref();
    }
    apiQueue_->unref();
    nodeEventQueue_->unref();
    // The names are the player's own copies and are freed one by one. Of the outputs only the
    // array is freed, not the connectables it points to.
    for (short i = 0; i < outputCount_; ++i) {
        std::free(outputNames_[i]);
    }
    std::free(outputNames_);
    std::free(outputs_);
    outputNames_ = nullptr;
    outputs_ = nullptr;
    outputCount_ = 0;
    std::free(localFileName_);
}

// ---- requests ----

bool ZmPlayer::apiSanityCheck() {
    // False when the caller is itself running the player's loop, where waiting for an answer would
    // mean waiting for itself. A pooled player has no thread_ to compare with, so the pool is
    // asked about a pass of this player instead.
    if (pool_) return !ZmPlayerPool::inPassOf(this);
    return !thread_ || ZptThread::currentId() != thread_->getThreadId();
}

// Queues a request and, if wait is set, blocks until a handler answers. fill runs before the loop
// can see the request and read runs after the answer, so neither overlaps with the handler. The
// result is the handler's own, or one of the guard answers when the request never got that far.
ZmResult ZmPlayer::sendRequest(long code, bool wait,
                               const std::function<void(ZmPlayerAPIEvent&)>& fill,
                               const std::function<void(ZmPlayerAPIEvent&)>& read) {
    ZmQueue* reply = nullptr;
    if (wait) {
        reply = new (std::nothrow) ZmQueue();
        if (!reply) {
            return ZM_OUT_OF_MEMORY;
        }
    }
    auto* request = new (std::nothrow) ZmPlayerAPIEvent(code, reply);
    // With no request made, this drops the last reference to the reply queue, so the early return
    // below leaks nothing.
    if (reply) {
        // The request holds the reply queue from here on.
        reply->unref();
    }
    if (!request) {
        return ZM_OUT_OF_MEMORY;
    }
    if (fill) {
        fill(*request);
    }
    lock();
    // leaveRunLoop drains the queue and clears threadRunning_ under this same lock. A request
    // therefore gets in before that drain and is answered, or is refused here.
    if (getCurrentState() == DEAD || !threadRunning_) {
        unlock();
        request->unref();
        return ZM_PLAYER_DEAD;
    }
    // This also refuses requests that do not wait, so code running on the loop has to use the All
    // methods directly, as handleEOM does for a restart.
    if (!apiSanityCheck()) {
        unlock();
        request->unref();
        return ZM_BLOCKING_ON_PLAYER_THREAD;
    }
    if (wait) {
        // The player thread releases what it takes from the queue; the caller keeps its own.
        request->ref();
    }
    apiQueue_->send(request);
    notifyAll();
    unlock();
    if (!wait) {
        return ZM_OK;
    }
    // The lock is released by now, and must be, since the loop takes it to handle the request. The
    // answer is a heap cell that the receiver deletes; no cell counts as ZM_FAIL.
    auto* cell = static_cast<ZmResult*>(request->replyQueue->receive(1, ZmTime::maxTime()));
    ZmResult result = cell ? *cell : ZM_FAIL;
    delete cell;
    if (read) {
        read(*request);
    }
    request->unref();
    return result;
}

ZmResult ZmPlayer::startAtTime(ZmTime refTime) {
    return sendRequest(ZmPlayerAPIEvent::START_AT_TIME, true,
                       [&](ZmPlayerAPIEvent& r) { r.time = refTime; });
}

ZmResult ZmPlayer::stopAtTime(ZmTime refTime) {
    return sendRequest(ZmPlayerAPIEvent::STOP_AT_TIME, true,
                       [&](ZmPlayerAPIEvent& r) { r.time = refTime; });
}

// The handler only stops; the event is posted from here, on the caller's thread, with the media
// time read after the stop. If no handler dealt with the request, nothing was stopped and no event
// is posted.
void ZmPlayer::stop() {
    ZmResult result = sendRequest(ZmPlayerAPIEvent::STOP, true, nullptr);
    if (isGuardAnswer(result)) {
        return;
    }
    lock();
    ZmTime mediaTime = getClock()->getMediaTime();
    unlock();
    auto* event = new (std::nothrow) ZmStopByRequestEvent(this, mediaTime);
    if (event) {
        postEvent(event);
    }
}

// The rate travels both ways: the handler may adjust it, and the caller reads back the adjusted
// value. A rate of 0.0005, for instance, is passed to the clock as 0. When the request is refused,
// *rate stays as it was.
ZmResult ZmPlayer::setRate(float* rate) {
    if (!rate) {
        return ZM_FAIL;
    }
    return sendRequest(
        ZmPlayerAPIEvent::SET_RATE, true, [&](ZmPlayerAPIEvent& r) { r.rate = *rate; },
        [&](ZmPlayerAPIEvent& r) { *rate = r.rate; });
}

ZmResult ZmPlayer::setMediaTime(ZmTime mediaTime) {
    return sendRequest(ZmPlayerAPIEvent::SET_MEDIA_TIME, true,
                       [&](ZmPlayerAPIEvent& r) { r.time = mediaTime; });
}

ZmResult ZmPlayer::setTimeBase(ZmTimeBase* timeBase) {
    return sendRequest(ZmPlayerAPIEvent::SET_TIME_BASE, true,
                       [&](ZmPlayerAPIEvent& r) { r.timeBase = timeBase; });
}

// Asking through the queue gives the state after the requests queued earlier. The state shares
// ZmResult with the error codes, so a value outside DEAD to STARTED is reported as DEAD.
ZmNode::ZmNodeState ZmPlayer::getState() {
    ZmResult result = sendRequest(ZmPlayerAPIEvent::GET_STATE, true, nullptr);
    if (isGuardAnswer(result) || result < DEAD || result > STARTED) {
        return DEAD;
    }
    return static_cast<ZmNodeState>(result);
}

// Does not wait for the handler. A getLoop that follows still sees the new value, because getters
// let the request queue drain first.
void ZmPlayer::setLoop(char loop) {
    sendRequest(ZmPlayerAPIEvent::SET_LOOP, false, [&](ZmPlayerAPIEvent& r) { r.flag = loop; });
}

void ZmPlayer::prefetch() {
    sendRequest(ZmPlayerAPIEvent::PREFETCH, false, nullptr);
}

void ZmPlayer::suspend() {
    sendRequest(ZmPlayerAPIEvent::SUSPEND, false, nullptr);
}

void ZmPlayer::resume() {
    sendRequest(ZmPlayerAPIEvent::RESUME, false, nullptr);
}

void ZmPlayer::setMaster(char master) {
    sendRequest(ZmPlayerAPIEvent::SET_MASTER, false,
                [&](ZmPlayerAPIEvent& r) { r.flag = master; });
}

// ---- getters ----

void ZmPlayer::waitForEventQueue() {
    // Entered with the lock held. The wait has to give it up meanwhile, as the loop needs it to
    // empty the queue. threadRunning_ is checked on each round so that a getter does not wait for
    // a loop that has ended.
    while (threadRunning_ && apiQueue_->length() > 0) {
        waitNotify_.wait(ZPT_WAIT_FOREVER);
    }
}

// On true the lock is held and the getter must unlock; on false it is already released. False
// means a dead player or a call from the player's own loop, which cannot wait for its own queue to
// drain.
bool ZmPlayer::enterGetter() {
    lock();
    if (getCurrentState() == DEAD || !apiSanityCheck()) {
        unlock();
        return false;
    }
    waitForEventQueue();
    return true;
}

namespace {
// What the time getters return when enterGetter refuses them. A duration of -1 s also stands for
// one that is not known yet, so the two cases look alike to a caller of getDuration.
const ZmTime kUnknownTime(-1, 0);
}

ZmTime ZmPlayer::getStopTime() {
    if (!enterGetter()) {
        return kUnknownTime;
    }
    ZmTime value = getClock()->getStopTime();
    unlock();
    return value;
}

float ZmPlayer::getRate() {
    if (!enterGetter()) {
        return -1.0f;
    }
    float value = getClock()->getRate();
    unlock();
    return value;
}

ZmTime ZmPlayer::getMediaTime() {
    if (!enterGetter()) {
        return kUnknownTime;
    }
    ZmTime value = getClock()->getMediaTime();
    unlock();
    return value;
}

ZmTime ZmPlayer::getSyncTime() {
    if (!enterGetter()) {
        return kUnknownTime;
    }
    ZmTime value = getClock()->getSyncTime();
    unlock();
    return value;
}

ZmTimeBase* ZmPlayer::getTimeBase() {
    if (!enterGetter()) {
        return nullptr;
    }
    ZmTimeBase* value = getClock()->getTimeBase();
    unlock();
    return value;
}

// A call from the player's own loop gets zero here, where the other time getters give the unknown
// time. The check comes first because enterGetter would refuse such a call.
ZmTime ZmPlayer::getStartLatency() {
    lock();
    bool onPlayerThread = getCurrentState() != DEAD && !apiSanityCheck();
    unlock();
    if (onPlayerThread) {
        return ZmTime::zero();
    }
    if (!enterGetter()) {
        return kUnknownTime;
    }
    ZmTime value = startLatency_;
    unlock();
    return value;
}

char ZmPlayer::getLoop() {
    if (!enterGetter()) {
        return 0;
    }
    char value = loop_;
    unlock();
    return value;
}

ZmTime ZmPlayer::getDuration() {
    if (!enterGetter()) {
        return kUnknownTime;
    }
    ZmTime value = duration_;
    unlock();
    return value;
}

long ZmPlayer::getNumFrames() {
    if (!enterGetter()) {
        return -1;
    }
    long value = numFrames_;
    unlock();
    return value;
}

char ZmPlayer::isSuspended() {
    if (!enterGetter()) {
        return 0;
    }
    char value = suspended_;
    unlock();
    return value;
}

char ZmPlayer::isMaster() {
    if (!enterGetter()) {
        return 0;
    }
    char value = master_;
    unlock();
    return value;
}

// ---- the player thread ----

uint32_t ZmPlayer::threadEntry(void* player) {
    static_cast<ZmPlayer*>(player)->run();
    return 0;
}

// Decides who runs the loop. The pool takes the player only when no entry is given, the player
// works in turns and the manager has a running pool. Otherwise, or when the pool declines, the
// player gets a thread of its own.
void ZmPlayer::startThread(ZptThreadProc entry) {
    ZmPlayerPool* pool = !entry && hasTurns() && getManager() ? getManager()->getPlayerPool() : nullptr;
    if (pool && pool->running()) {
        // All of this is in place before add, as a pass may begin as soon as the pool has the
        // player, and sendRequest refuses callers while threadRunning_ is 0.
        lock();
        pool_ = pool;
        threadRunning_ = 1;
        unlock();
        apiQueue_->setWake(&poolWake_);
        nodeEventQueue_->setWake(&poolWake_);
        if (pool->add(this)) {
            return;
        }
        // Undone completely before falling back to a thread: with pool_ still set, apiSanityCheck
        // would ask the pool and not compare thread ids.
        apiQueue_->setWake(nullptr);
        nodeEventQueue_->setWake(nullptr);
        lock();
        pool_ = nullptr;
        threadRunning_ = 0;
        unlock();
    }
    lock();
    thread_ = threadManager_->create(entry ? entry : &ZmPlayer::threadEntry, this, kThreadPriority,
                                     kThreadFlags, kThreadStack);
    // Marked as running before the thread starts. Set afterwards, it could overwrite the 0 that a
    // quickly finished loop stores in leaveRunLoop.
    if (thread_) {
        threadRunning_ = 1;
    }
    ZptThread* thread = thread_;
    unlock();
    if (thread && threadManager_->start(thread) != ZPT_OK) {
        // No thread will ever answer: callers must get 514 rather than wait.
        lock();
        threadRunning_ = 0;
        unlock();
    }
}

// True asks for another turn after a wait of at most waitMs, which a message cuts short; false
// ends the loop. This default ends it at the first turn.
bool ZmPlayer::turn(uint32_t& waitMs) {
    waitMs = ZPT_WAIT_FOREVER;
    return false;
}

// Messages come before the state, so what is still queued on a dead player is handled before Dead
// is reported and the loop ends.
ZmPlayer::QueueLook ZmPlayer::lookAtQueues() {
    lock();
    QueueLook look = QueueLook::Idle;
    if (hasQueuedMessages()) {
        processEventQueues();
        look = QueueLook::Ran;
    } else if (getCurrentState() == DEAD) {
        look = QueueLook::Dead;
    }
    unlock();
    return look;
}

// Waits only if there was nothing to handle. After messages the turn follows at once, since they
// may have changed what it has to do. A player that dies during the wait is noticed at the next
// look.
bool ZmPlayer::awaitWork(uint32_t waitMs) {
    QueueLook const look = lookAtQueues();
    if (look == QueueLook::Idle) {
        waitForEventOrTime(waitMs);
    }
    return look != QueueLook::Dead;
}

void ZmPlayer::runTurns() {
    // Zero lets the first turn come without a wait; from then on each turn sets the wait that
    // precedes the next one.
    uint32_t waitMs = 0;
    while (awaitWork(waitMs) && ownedTurn(waitMs)) {
    }
    leaveRunLoop();
}

bool ZmPlayer::ownedTurn(uint32_t& waitMs) {
    // Warnings of the turn name the media's owner; a failure of it knows whether one did.
    const ZmMediaNaming naming(dataSource_);
    // catastrophicError compares this with the value at the time of the failure; a difference
    // means something was told during this turn.
    toldBeforeTurn_ = ZpLogOwner::toldOnThisThread();
    return turn(waitMs);
}

// One step of the loop for the pool: true with the wait until the next pass, or false once the
// loop has ended. Idle queues end the pass with a wait, and afterWait_ sends the following pass
// straight to the turn, just as awaitWork goes on to the turn after waiting.
bool ZmPlayer::pass(uint32_t& waitMs) {
    // The turns of runTurns, cut where it would wait: the pool waits instead.
    endPoolWait();
    if (!afterWait_) {
        QueueLook const look = lookAtQueues();
        if (look == QueueLook::Dead) {
            leaveRunLoop();
            return false;
        }
        if (look == QueueLook::Idle) {
            afterWait_ = true;
            waitMs = beginPoolWait(nextWaitMs_);
            return true;
        }
    }
    afterWait_ = false;
    // The wait is kept in a member because it is used by a later pass, the one that finds the
    // queues idle.
    if (!ownedTurn(nextWaitMs_)) {
        leaveRunLoop();
        return false;
    }
    // The next pass looks at the queues, behind the other players due now.
    waitMs = 0;
    return true;
}

// Translates the wait a turn asked for into one the pool can keep, with an endless wait becoming
// kIdle. On a clock moved by hand, a turn that asked for 500 ms at 2.0 s gets 0 if the clock has
// meanwhile been set to 3.0 s.
uint32_t ZmPlayer::beginPoolWait(uint32_t ms) {
    // As waitForEventOrTime: a wait for the start is measured on a clock moved by hand too.
    ZmTimeSource* source = getManager() && !getManager()->timeFollowsRealTime() ? getManager()->getTimeSource() : nullptr;
    if (ms == ZPT_WAIT_FOREVER || !source || getCurrentState() != STARTED) {
        return ms == ZPT_WAIT_FOREVER ? ZmPooledClient::kIdle : ms;
    }
    // Observed first and compared second: an earlier move shows up as a difference, and a later
    // one reaches clockWatch_, whose message wakes the player.
    source->addObserver(&clockWatch_);
    watchedSource_ = source;
    return source->now() == clockSeen_ ? ms : 0;
}

// Undoes beginPoolWait at the start of a pass; it does nothing if no clock was being watched. The
// time is noted after the observer is gone, so a move from then on differs from clockSeen_ and
// cuts the next wait to 0.
void ZmPlayer::endPoolWait() {
    if (!watchedSource_) {
        return;
    }
    watchedSource_->removeObserver(&clockWatch_);
    clockSeen_ = watchedSource_->now();
    watchedSource_ = nullptr;
}

void ZmPlayer::PoolWake::messageQueued() {
    if (ZmPlayerPool* pool = player_->pool_) {
        pool->wake(player_);
    }
}

bool ZmPlayer::isSoundQueued(double) {
    return true;
}

bool ZmPlayer::hasQueuedMessages() {
    // Handling counts first: a message taken out of its queue has not yet posted what it
    // causes.
    return handlingMessages_.load() > 0 || apiQueue_->length() > 0 || nodeEventQueue_->length() > 0;
}

void ZmPlayer::waitForEventOrTime(uint32_t ms) {
    // A wait for the clock to reach the start is measured on the clock: a clock moved by hand
    // may get there at any moment, and the player must be there when it does.
    ZmTimeSource* source = getManager() && !getManager()->timeFollowsRealTime() ? getManager()->getTimeSource() : nullptr;
    // An endless wait, a clock that follows real time or a player that is not started has no
    // hand-moved clock to watch, so the plain wait is enough.
    if (ms == ZPT_WAIT_FOREVER || !source || getCurrentState() != STARTED) {
        waiter_->wait(ms);
        return;
    }
    source->addObserver(&clockWatch_);
    // Looked at once watched: ms was worked out at the time last seen, so a move since then
    // ends the wait at once, and one while waiting wakes it.
    if (source->now() == clockSeen_) waiter_->wait(ms);
    source->removeObserver(&clockWatch_);
    clockSeen_ = source->now();
}

void ZmPlayer::ClockWatch::timeSourceChanged() {
    // Any message wakes the wait; the run loop drops one it does not know.
    if (auto* event = new (std::nothrow) ZmEvent(player_, 0)) player_->nodeEventQueue_->send(event);
}

// Needs the lock held. It can be entered again from one of its own handlers: a start that gets no
// answer calls catastrophicError, which empties the request queue through here. That is why
// handlingMessages_ is a counter and not a flag.
void ZmPlayer::processEventQueues() {
    ++handlingMessages_;
    while (auto* request = static_cast<ZmPlayerAPIEvent*>(apiQueue_->receive(0, ZmTime()))) {
        switch (request->code) {
            // These requests are passed on to the renderers, so the renderers must be known first.
            // The search is made once, at the first such request, which leaves time to connect the
            // outputs before it.
            case ZmPlayerAPIEvent::SET_LOOP:
            case ZmPlayerAPIEvent::START_AT_TIME:
            case ZmPlayerAPIEvent::STOP_AT_TIME:
            case ZmPlayerAPIEvent::STOP:
            case ZmPlayerAPIEvent::SET_RATE:
            case ZmPlayerAPIEvent::SET_MEDIA_TIME:
            case ZmPlayerAPIEvent::SET_TIME_BASE:
            case ZmPlayerAPIEvent::PREFETCH:
                if (!downstreamFound_) {
                    findAllDownStream();
                }
                break;
            default:
                break;
        }
        handlePlayerEvent(request);
        request->unref();
    }
    // There is no unref here because handleNodeEvent takes over the reference and releases it.
    while (auto* event = static_cast<ZmEvent*>(nodeEventQueue_->receive(0, ZmTime()))) {
        handleNodeEvent(event);
    }
    --handlingMessages_;
    notifyAll();
}

// Requests whose sender waits must be answered on every path, or the sender blocks for good.
// SET_LOOP, SUSPEND, RESUME, SET_MASTER and PREFETCH are sent without waiting and carry no reply
// queue, so they get no answer.
void ZmPlayer::handlePlayerEvent(ZmPlayerAPIEvent* request) {
    switch (request->code) {
        case ZmPlayerAPIEvent::SET_LOOP:
            setLoopAll(request->flag);
            loop_ = request->flag;
            break;
        case ZmPlayerAPIEvent::SUSPEND:
            suspended_ = 1;
            handleSuspend();
            break;
        case ZmPlayerAPIEvent::RESUME:
            suspended_ = 0;
            handleSuspend();
            break;
        case ZmPlayerAPIEvent::SET_MASTER:
            master_ = request->flag;
            break;
        case ZmPlayerAPIEvent::START_AT_TIME:
            request->answer(startAll(request->time));
            break;
        case ZmPlayerAPIEvent::STOP_AT_TIME:
            request->answer(stopAtTimeAll(request->time));
            break;
        case ZmPlayerAPIEvent::STOP:
            request->answer(stopAll());
            break;
        case ZmPlayerAPIEvent::SET_RATE:
            request->answer(setRateAll(&request->rate));
            break;
        case ZmPlayerAPIEvent::SET_MEDIA_TIME: {
            // The outputs are flushed before the answer goes out, so the flush is done when
            // setMediaTime returns. It happens even if the new time was refused.
            ZmResult result = setTimeAll(request->time);
            flushAll();
            request->answer(result);
            break;
        }
        case ZmPlayerAPIEvent::SET_TIME_BASE:
            request->answer(setTimeBaseAll(request->timeBase));
            break;
        case ZmPlayerAPIEvent::GET_STATE:
            request->answer(getCurrentState());
            break;
        case ZmPlayerAPIEvent::PREFETCH:
            prefetchAll();
            break;
        default:
            // Unknown requests are ignored.
            break;
    }
}

void ZmPlayer::handleSuspend() {}

void ZmPlayer::shutdown() {}

bool ZmPlayer::onChangeState(ZmNodeState state) {
    if (!ZmNode::onChangeState(state)) {
        return false;
    }
    if (state >= STOPPED) {
        // Stays set once the player has got this far. genericShutdown reads it and posts a failure
        // for a player that ends without ever reaching STOPPED.
        reachedStopped_ = 1;
    }
    return true;
}

// DEAD is set first, so sendRequest turns new callers away and the start, rate and seek handlers
// answer with ZM_FAIL. The requests already queued are then run through, so that their callers are
// released and do not wait on a dead player.
void ZmPlayer::catastrophicError(ZmResult code) {
    lock();
    setCurrentState(DEAD);
    auto* event = new (std::nothrow) ZmCatastrophicErrorEvent(this, code);
    if (event) {
        event->told = ZpLogOwner::toldOnThisThread() != toldBeforeTurn_;
        postEvent(event);
    }
    while (apiQueue_->length() > 0) {
        processEventQueues();
    }
    unlock();
}

void ZmPlayer::genericShutdown() {
    flushAll();
    if (!reachedStopped_) {
        auto* event = new (std::nothrow) ZmCatastrophicErrorEvent(this, ZM_FAIL);
        if (event) {
            postEvent(event);
        }
    }
}

// The last step of the loop, whether on a thread or in a pool pass. The shutdown work runs before
// the lock is taken; draining the queues and clearing threadRunning_ then happen under one lock,
// so no request can slip in between them.
void ZmPlayer::leaveRunLoop() {
    genericShutdown();
    shutdown();
    lock();
    // Requests that arrived after the last pass: their callers are told the player is gone.
    while (auto* request = static_cast<ZmPlayerAPIEvent*>(apiQueue_->receive(0, ZmTime()))) {
        request->answer(ZM_PLAYER_DEAD);
        request->unref();
    }
    while (auto* event = static_cast<ZmEvent*>(nodeEventQueue_->receive(0, ZmTime()))) {
        event->unref();
    }
    shutDown_ = 1;
    // waitAndShutdown waits for this on a pooled player and then takes it out of the pool, so it
    // comes after the shutdown work.
    threadRunning_ = 0;
    notifyAll();
    unlock();
}

// Ends the loop and returns with the player DEAD. It must not be called on the player's own
// thread, since it waits for that thread to finish; inside a pool pass of the player the wait is
// left out. Clearing loop_ first keeps an end of media from starting the clip again.
void ZmPlayer::waitAndShutdown() {
    lock();
    loop_ = 0;
    if (getCurrentState() > STOPPED) {
        stopAll();
    }
    bool threadRuns = threadRunning_;
    if (threadRuns) {
        setCurrentState(DEAD);
        auto* event = new (std::nothrow) ZmShutdownEvent(this);
        if (event) {
            // The event only serves to end the loop's wait. handleNodeEvent finds no renderer for
            // it and drops it, and the next look at the empty queues reports Dead.
            nodeEventQueue_->send(event);
        }
        notifyAll();
    }
    // Copied under the lock but waited for without it, because the loop needs the lock to finish.
    ZptThread* thread = thread_;
    ZmPlayerPool* pool = pool_;
    unlock();
    if (thread) {
        threadManager_->wait(thread, ZPT_WAIT_FOREVER);
        lock();
        thread_ = nullptr;
        unlock();
        threadManager_->deleteThread(thread);
    }
    if (pool && !ZmPlayerPool::inPassOf(this)) {
        // The pool's passes carry the loop to its end; then the pool lets go of the player.
        lock();
        // The flag is checked again after each wake, as notifyAll is also called for other
        // reasons, such as emptied queues.
        while (threadRunning_) {
            waitNotify_.wait(ZPT_WAIT_FOREVER);
        }
        unlock();
        pool->remove(this);
        apiQueue_->setWake(nullptr);
        nodeEventQueue_->setWake(nullptr);
    }
    lock();
    // If the loop ran, leaveRunLoop has already done the shutdown work and set shutDown_, and it
    // is not repeated. A player whose loop never ran gets it here.
    bool done = shutDown_;
    shutDown_ = 1;
    unlock();
    if (!done) {
        genericShutdown();
        shutdown();
    }
    lock();
    setCurrentState(DEAD);
    unlock();
}

// Unlike the destructor, this deletes the renderers along with their records, so nothing else may
// use or delete them afterwards.
void ZmPlayer::destroyAll() {
    while (SubNode* record = subNodes_) {
        subNodes_ = record->next;
        record->node->removeEventListener(nodeEventQueue_);
        delete record->node;
        delete record;
    }
}

// ---- downstream control: the renderers behind the outputs, on the player thread ----

ZmResult ZmPlayer::addOutputConnectable(const char* name, ZmOutputConnectable* output) {
    // The name is copied, so the caller keeps its own string. The output is stored as a bare
    // pointer and has to stay valid while the player may flush it.
    char* copy = name ? strdup(name) : nullptr;
    if (!copy) {
        return ZM_FAIL;
    }
    auto** names = static_cast<char**>(std::realloc(outputNames_, (outputCount_ + 1) * sizeof(char*)));
    if (!names) {
        std::free(copy);
        return ZM_FAIL;
    }
    // Stored at once, because realloc has already given up the old array. If the second array then
    // cannot grow, this one merely has a spare slot, and outputCount_ still fits both.
    outputNames_ = names;
    auto** outputs = static_cast<ZmOutputConnectable**>(
        std::realloc(outputs_, (outputCount_ + 1) * sizeof(ZmOutputConnectable*)));
    if (!outputs) {
        std::free(copy);
        return ZM_FAIL;
    }
    outputs_ = outputs;
    outputNames_[outputCount_] = copy;
    outputs_[outputCount_] = output;
    ++outputCount_;
    return ZM_OK;
}

ZmPlayer::SubNode* ZmPlayer::findRecord(ZmNode* node) {
    for (SubNode* record = subNodes_; record; record = record->next) {
        if (record->node == node) {
            return record;
        }
    }
    return nullptr;
}

bool ZmPlayer::anyRunning() {
    for (SubNode* record = subNodes_; record; record = record->next) {
        if (record->running) {
            return true;
        }
    }
    return false;
}

void ZmPlayer::findAllDownStream() {
    for (short i = 0; i < outputCount_; ++i) {
        ZmOutputConnectable* output = nullptr;
        getOutputConnectable(outputNames_[i], &output);
        findDownStreamNodes(output);
    }
    // Comes after the search, since setDurationAll reaches only nodes that have a record.
    setDurationAll(duration_);
    downstreamFound_ = 1;
}

// Follows the connections depth first and records each node it meets. A node that already has a
// record ends that branch, so one reached through two outputs is recorded once and a ring of
// connections does not recurse for ever. That relies on linking the record before going further.
void ZmPlayer::findDownStreamNodes(ZmOutputConnectable* output) {
    if (!output) {
        return;
    }
    ZmInputConnectable* input = output->connectedTo();
    ZmNode* node = input ? input->getNode() : nullptr;
    if (!node || findRecord(node)) {
        return;
    }
    auto* record = new (std::nothrow) SubNode{node};
    if (!record) {
        return;
    }
    // From here on the node's events arrive in the player's queue, where handleNodeEvent matches
    // them to the record by their source.
    node->setEventListener(nodeEventQueue_);
    record->next = subNodes_;
    subNodes_ = record;
    // Further nodes are looked up by the player's own output names, so a node's output under a
    // different name is not followed.
    for (short i = 0; i < outputCount_; ++i) {
        ZmOutputConnectable* further = nullptr;
        node->getOutputConnectable(outputNames_[i], &further);
        findDownStreamNodes(further);
    }
}

ZmResult ZmPlayer::setDurationAll(const ZmTime& duration) {
    for (SubNode* record = subNodes_; record; record = record->next) {
        record->node->setDuration(duration);
    }
    return ZM_OK;
}

// Refused below STOPPED and while started.
ZmResult ZmPlayer::prefetchAll() {
    ZmNodeState state = getCurrentState();
    if (state < STOPPED || state == STARTED) {
        return ZM_FAIL;
    }
    for (SubNode* record = subNodes_; record; record = record->next) {
        // Cleared before the node is asked, so only an answer to this prefetch marks it as done
        // again.
        record->prefetched = 0;
        record->node->prefetch();
    }
    ownPrefetch_ = 0;
    setCurrentState(PREFETCHING);
    return ZM_OK;
}

// Speaks for the renderers only and is 1 when there are none. The player's own part is kept apart
// in ownPrefetch_.
char ZmPlayer::prefetchComplete() {
    for (SubNode* record = subNodes_; record; record = record->next) {
        if (!record->prefetched) {
            return 0;
        }
    }
    return 1;
}

// Starts the clock and the renderers, then handles their events until none is pending; only then
// does the player become STARTED. Events are taken straight from the queue here because the loop
// is busy inside this call.
ZmResult ZmPlayer::startAll(ZmTime startTime) {
    if (getCurrentState() < STOPPED) {
        return ZM_FAIL;
    }
    ZmResult result = getClock()->startAtTime(startTime);
    for (SubNode* record = subNodes_; record; record = record->next) {
        record->node->startAtTime(startTime);
        record->endOfMedia = 0;
    }
    // Every renderer answers its start; one that stays silent must not hold the player
    // thread, and every caller behind it, for ever.
    auto pending = [this] {
        for (SubNode* record = subNodes_; record; record = record->next) {
            if (!record->running && !record->endOfMedia) {
                return true;
            }
        }
        return false;
    };
    // One deadline covers all renderers: with a limit of 5 s and a first answer after 2 s, the
    // rest have 3 s left. It is measured on the steady clock, so a media clock moved by hand
    // neither stretches nor shortens it.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(static_cast<int64_t>(startAnswerLimit_.getValue() * 1e6));
    while (pending()) {
        auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now());
        ZmEvent* event = nullptr;
        // Past the deadline nothing is received, and the null event leads to the failure below,
        // just as a receive that times out does.
        if (left.count() > 0) {
            event = static_cast<ZmEvent*>(nodeEventQueue_->receive(1, ZmTime(left.count())));
        }
        if (!event) {
            catastrophicError(ZM_FAIL);
            return ZM_FAIL;
        }
        handleNodeEvent(event);
        while ((event = static_cast<ZmEvent*>(nodeEventQueue_->receive(0, ZmTime())))) {
            handleNodeEvent(event);
        }
    }
    setCurrentState(STARTED);
    // A new run begins: handleEOM and handleStopTime finish it only once this is set again and no
    // renderer is running.
    ownEnd_ = 0;
    auto* event = new (std::nothrow) ZmStartEvent(this, getClock()->getMediaTime(), startTime);
    if (event) {
        postEvent(event);
    }
    return result;
}

// The clock goes first, and its refusal leaves the renderers untouched. The first renderer to
// refuse ends the round, and its result is returned.
ZmResult ZmPlayer::stopAtTimeAll(ZmTime stopTime) {
    ZmResult result = getClock()->stopAtTime(stopTime);
    if (result != ZM_OK) {
        return result;
    }
    for (SubNode* record = subNodes_; record && result == ZM_OK; record = record->next) {
        result = record->node->stopAtTime(stopTime);
    }
    return result;
}

// The clock stops before its time is read, so all renderers are set to one fixed media time and
// agree on where to resume.
ZmResult ZmPlayer::stopAll() {
    getClock()->stop();
    ZmTime mediaTime = getClock()->getMediaTime();
    for (SubNode* record = subNodes_; record; record = record->next) {
        record->node->stop();
        record->running = 0;
        record->node->setMediaTime(mediaTime);
    }
    setCurrentState(STOPPED);
    return ZM_OK;
}

void ZmPlayer::setLoopAll(char loop) {
    loop_ = loop;
    for (SubNode* record = subNodes_; record; record = record->next) {
        record->node->setLoop(loop);
    }
}

ZmResult ZmPlayer::setRateAll(float* rate) {
    if (getCurrentState() < STOPPED) {
        return ZM_FAIL;
    }
    // Negative rates end up here too, so -1 becomes 0. The change is made through the pointer,
    // which is how it gets back to the caller of setRate.
    if (*rate < 0.001f) {
        *rate = 0.0f;
    }
    ZmBasicClock* clock = getClock();
    ZmResult result;
    // A running clock is stopped for the change and started again at the time base's present time,
    // so it goes on at once at the new rate.
    if (getCurrentState() == STARTED) {
        clock->stop();
        result = clock->setRate(rate);
        ZmTimeBase* timeBase = clock->getTimeBase();
        clock->startAtTime(timeBase ? timeBase->getRefTime() : ZmTime::zero());
    } else {
        result = clock->setRate(rate);
    }
    for (SubNode* record = subNodes_; record; record = record->next) {
        result = record->node->setRate(rate);
        if (result != ZM_OK) {
            break;
        }
    }
    return result;
}

ZmResult ZmPlayer::setTimeAll(ZmTime mediaTime) {
    if (getCurrentState() < STOPPED) {
        return ZM_FAIL;
    }
    // The clock is asked first: if it refuses, as a running one does, no renderer is moved away
    // from it.
    ZmResult result = getClock()->setMediaTime(mediaTime);
    for (SubNode* record = subNodes_; record && result == ZM_OK; record = record->next) {
        result = record->node->setMediaTime(mediaTime);
    }
    return result;
}

// Takes effect for all or for none. If the third of three renderers refuses, the clock and the
// first two get the previous time base back, and the refusal is returned.
ZmResult ZmPlayer::setTimeBaseAll(ZmTimeBase* timeBase) {
    ZmBasicClock* clock = getClock();
    ZmTimeBase* previous = clock->getTimeBase();
    ZmResult result = clock->setTimeBase(timeBase);
    if (result != ZM_OK) {
        return result;
    }
    for (SubNode* record = subNodes_; record; record = record->next) {
        result = record->node->setTimeBase(timeBase);
        if (result != ZM_OK) {
            clock->setTimeBase(previous);
            for (SubNode* taken = subNodes_; taken != record; taken = taken->next) {
                taken->node->setTimeBase(previous);
            }
            return result;
        }
    }
    // Kept only after everyone has accepted it; handleEOM takes the start time of the next loop
    // from it.
    timeBase_ = timeBase;
    return ZM_OK;
}

void ZmPlayer::flushAll() {
    for (short i = 0; i < outputCount_; ++i) {
        if (outputs_[i]) {
            outputs_[i]->flush();
        }
    }
}

// Matches an event to its renderer's record and releases it in any case. Events from elsewhere are
// dropped, among them the type 0 messages that the player sends under its own name just to end a
// wait.
void ZmPlayer::handleNodeEvent(ZmEvent* event) {
    SubNode* record = findRecord(event->getSource());
    if (record) {
        switch (event->getEventType()) {
            case ZM_END_OF_MEDIA_EVENT:
                handleEOM(event->getSource());
                break;
            case ZM_PREFETCH_COMPLETE_EVENT:
                record->prefetched = 1;
                break;
            case ZM_START_EVENT:
                record->running = 1;
                break;
            case ZM_STOP_AT_TIME_EVENT:
                handleStopTime(event->getSource());
                break;
            default:
                break;
        }
    }
    event->unref();
}

// The media ends only when the player's own part, marked by ownEnd_, and all renderers are
// through. Outside STARTED the event is ignored, so one that arrives after a stop changes nothing.
void ZmPlayer::handleEOM(ZmNode* source) {
    if (getCurrentState() != STARTED) {
        return;
    }
    if (!ownEnd_) {
        notifyAll();
    }
    for (SubNode* record = subNodes_; record; record = record->next) {
        if (record->node == source) {
            record->endOfMedia = 1;
            record->running = 0;
        }
    }
    // If the sound is through but the picture still runs, nothing more happens now; the picture's
    // own event comes through here later and finishes the job.
    if (anyRunning() || !ownEnd_) {
        return;
    }
    ZmBasicClock* clock = getClock();
    if (loop_) {
        // A running clock refuses a new media time and a new start: it stops first.
        clock->stop();
        setTimeAll(ZmTime::zero());
        // startAll also clears ownEnd_ and the end marks of the renderers, so the next round can
        // end in the same way.
        startAll(timeBase_ ? timeBase_->getRefTime() : ZmTime::zero());
        return;
    }
    clock->stop();
    // For a clip of unknown length, the clock's time at the end becomes its duration: one that
    // ends at 12.4 s has a duration of 12.4 s from then on. Listeners get both the old and the new
    // value.
    if (duration_.sec() == -1) {
        ZmTime previous = duration_;
        duration_ = clock->getMediaTime();
        auto* changed = new (std::nothrow) ZmDurationChangedEvent(this, previous, duration_);
        if (changed) {
            postEvent(changed);
        }
    }
    // Puts the stopped clock exactly on the duration, so a clock that ran to 10.02 s in a clip of
    // 10 s reads 10. stopAll then passes that time to the renderers, and the event reports it.
    clock->setMediaTime(duration_);
    stopAll();
    auto* ended = new (std::nothrow) ZmEndOfMediaEvent(this, clock->getMediaTime());
    if (ended) {
        postEvent(ended);
    }
}

// The counterpart of handleEOM for a stop time: it too waits for ownEnd_ and for the last running
// renderer, but it neither loops nor moves the clock to the duration.
void ZmPlayer::handleStopTime(ZmNode* source) {
    if (getCurrentState() != STARTED) {
        return;
    }
    if (!ownEnd_) {
        notifyAll();
    }
    if (SubNode* record = findRecord(source)) {
        record->running = 0;
    }
    if (anyRunning() || !ownEnd_) {
        return;
    }
    // Stops before the event is made, so the media time it carries no longer advances.
    stopAll();
    ZmBasicClock* clock = getClock();
    auto* event = new (std::nothrow) ZmStopAtTimeEvent(this, clock->getMediaTime(), clock->getStopTime());
    if (event) {
        postEvent(event);
    }
}

ZmResult ZmPlayer::getNewAudioPort(ZmAudioOutputPort** port) {
    ZmOutputConnectable* output = nullptr;
    getOutputConnectable("Audio", &output);
    if (!output) {
        if (port) {
            *port = nullptr;
        }
        return ZM_FAIL;
    }
    ZmInputConnectable* input = output->connectedTo();
    if (!input) {
        return ZM_FAIL;
    }
    // The connection can lead to any kind of node, so the cast decides: a node that is not an
    // audio renderer gives ZM_FAIL.
    auto* renderer = dynamic_cast<ZmAudioRendererNode*>(input->getNode());
    if (!renderer) {
        return ZM_FAIL;
    }
    return renderer->getNewAudioPort(port);
}

// Having no video output is not a failure: the result is ZM_OK and *renderer is left untouched, so
// callers should set it to null beforehand. An output that is not connected, or leads to another
// kind of node, gives ZM_FAIL.
ZmResult ZmPlayer::getVideoRenderer(ZmVideoRenderer** renderer) {
    if (!renderer) {
        return ZM_FAIL;
    }
    ZmOutputConnectable* output = nullptr;
    getOutputConnectable("Video", &output);
    if (!output) {
        return ZM_OK;
    }
    ZmInputConnectable* input = output->connectedTo();
    if (!input) {
        return ZM_FAIL;
    }
    auto* video = dynamic_cast<ZmVideoRenderer*>(input->getNode());
    if (!video) {
        return ZM_FAIL;
    }
    *renderer = video;
    return ZM_OK;
}
