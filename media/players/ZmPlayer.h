#pragma once
// The base of every media player. A player is a graph node with a thread of its own that
// carries out every request that changes it: public calls become ZmPlayerAPIEvent requests
// in the API queue, and the events of the downstream nodes (its renderers) arrive in the
// node-event queue; both are handled on the player thread, which also starts, stops, times
// and ends the player together with its renderers.
//
// Callers block without limit for the answers of startAtTime, stopAtTime, stop, setRate,
// setMediaTime, setTimeBase and getState, so they must not hold a lock the player thread
// takes. Getters wait until the requests queued before them were taken.
//
// A concrete player publishes its outputs with addOutputConnectable, implements run in the
// shape described there, calls startThread at the end of its constructor and waitAndShutdown
// first in its destructor. A player whose loop is cut into turns (hasTurns, turn) runs on
// the manager's shared pool of player threads instead of a thread of its own: the same loop,
// a pass of the pool at a time, never on two threads at once.
#include <atomic>
#include <functional>
#include <limits>

#include "ZmNode.h"
#include "ZmPlayerPool.h"
#include "ZmQueue.h"
#include "ZmTimeSourceObserver.h"
#include "ZptThread.h"
#include "ZptWaitNotify.h"

class ZmAudioOutputPort;
class ZmDataSource;
class ZmPlayerAPIEvent;
class ZmQueueWaiter;
class ZmTimeSource;
class ZmVideoRenderer;
class ZptThreadManager;

class ZmPlayer : public ZmNode, private ZmPooledClient {
public:
    ZmPlayer(ZmManager* manager, ZmDataSource* source);
    ~ZmPlayer() override;

    // Requests answered by the player thread. 514 on a DEAD player, 518 on the player's own
    // thread, 515 when the request cannot be made.
    ZmResult startAtTime(ZmTime refTime) override;
    ZmResult stopAtTime(ZmTime refTime) override;
    // Posts ZmStopByRequestEvent on the calling thread once the player has stopped.
    void stop() override;
    // 513 for a null rate; a rate below 0.001 comes back as 0.0.
    ZmResult setRate(float* rate) override;
    // Also flushes the outputs.
    ZmResult setMediaTime(ZmTime mediaTime) override;
    ZmResult setTimeBase(ZmTimeBase* timeBase) override;
    // DEAD (0) on a DEAD player and on the player's own thread, where code reads the state
    // with getCurrentState instead.
    ZmNodeState getState() override;

    // Requests that return at once; nothing happens on a DEAD player or the player thread.
    void setLoop(char loop) override;
    void prefetch() override;
    virtual void suspend();
    virtual void resume();
    virtual void setMaster(char master);

    // Getters: the values once the requests queued before the call were carried out.
    // On a DEAD player or the player thread: times -1 s (latency zero on the player
    // thread), rate -1.0, frames -1, flags 0, time base null.
    ZmTime getStopTime() override;
    float getRate() override;
    ZmTime getMediaTime() override;
    ZmTime getSyncTime() override;
    ZmTimeBase* getTimeBase() override;
    ZmTime getStartLatency() override;
    char getLoop() override;
    virtual ZmTime getDuration();
    virtual long getNumFrames();
    virtual char isSuspended();
    virtual char isMaster();

    // A new port from the audio renderer behind the "Audio" output. 513 (with *port null
    // when there is no such output) when there is nothing to ask.
    virtual ZmResult getNewAudioPort(ZmAudioOutputPort** port);
    // The renderer behind the "Video" output. 513 for a null pointer or an unconnected
    // output; 1 without touching *renderer when the player has no "Video" output.
    virtual ZmResult getVideoRenderer(ZmVideoRenderer** renderer);

    // Stops the player (when playing) and its thread, and shuts it down. Concrete players
    // call it first in their destructors; later calls do nothing more.
    virtual void waitAndShutdown();

    // How long startAll waits for every renderer to answer its start before it gives up on
    // the player.
    static ZmTime defaultStartAnswerLimit() { return ZmTime(5, 0); }

    // Requests or node events wait in the player's queues, or are being handled (any thread).
    bool hasQueuedMessages();
    // For a player that sounds without an audio renderer (the MIDI player): whether the
    // sound due within ahead seconds of the clock is on its way (any thread). True here.
    virtual bool isSoundQueued(double ahead);
    // Set by a wait for queued sound that gave up on this player: later such waits leave it
    // out (any thread).
    bool soundWaitGivenUp() const { return soundWaitGivenUp_.load(std::memory_order_relaxed); }
    void giveUpSoundWait() { soundWaitGivenUp_.store(true, std::memory_order_relaxed); }

protected:
    // The body of the player thread: loops while the player lives. Each pass: under the lock,
    // processEventQueues when a queue holds something, else leave when DEAD, else (unlocked)
    // waitForEventOrTime; then the work of the current state. UNINITIALIZED opens the source
    // (to INITIALIZING); INITIALIZING builds the outputs and moves to STOPPED posting
    // ZmInitializedEvent, or calls catastrophicError and leaves; STARTED produces media and,
    // when its own media ends or its stop time passes, sets the own-end flag and calls
    // handleEOM(this) or handleStopTime(this). On leaving: leaveRunLoop().
    virtual void run() = 0;
    // A player that answers true cuts its loop into turns: run may then be runTurns.
    virtual bool hasTurns() const { return false; }
    // One turn of the loop: the work of the current state, as it follows the wait. False to
    // leave the loop; else waitMs is how long the next wait may last (0xffffffff: no limit).
    virtual bool turn(uint32_t& waitMs);
    // turn, with the warnings it posts naming the owner of the player's media.
    bool ownedTurn(uint32_t& waitMs);
    // The loop run describes, made of turns, on a thread of the player's own.
    void runTurns();
    // The first step of each pass of run: under the lock, runs what the queues hold, else
    // says whether the player is DEAD (leave) or idle (wait).
    enum class QueueLook { Ran, Dead, Idle };
    QueueLook lookAtQueues();
    // That step on a thread of the player's own: the queues, else waitForEventOrTime(waitMs).
    // False when the player is DEAD and its loop should end.
    bool awaitWork(uint32_t waitMs);
    // The loop runs on the manager's pool of player threads.
    bool onPool() const { return pool_ != nullptr; }
    // Creates and starts the player thread with entry (threadEntry when null): it runs run().
    // A player with turns and no entry of its own runs on the manager's pool instead.
    virtual void startThread(ZptThreadProc entry = nullptr);
    static uint32_t threadEntry(void* player);
    virtual void handleSuspend();
    virtual void shutdown();
    virtual void genericShutdown();
    // Marks the player DEAD, tells its listeners and answers every queued request.
    virtual void catastrophicError(ZmResult code);
    // Deletes the downstream nodes with their records.
    virtual void destroyAll();
    virtual void handlePlayerEvent(ZmPlayerAPIEvent* request);
    // Waits (the lock held) while requests are queued and the thread runs.
    virtual void waitForEventQueue();

    // Downstream control; all of it runs on the player thread.
    virtual void handleNodeEvent(ZmEvent* event);
    virtual void handleEOM(ZmNode* source);
    virtual void handleStopTime(ZmNode* source);
    virtual void flushAll();
    virtual ZmResult startAll(ZmTime startTime);
    virtual ZmResult stopAtTimeAll(ZmTime stopTime);
    virtual ZmResult stopAll();
    virtual ZmResult setRateAll(float* rate);
    virtual void setLoopAll(char loop);
    virtual ZmResult setTimeAll(ZmTime mediaTime);
    virtual ZmResult setTimeBaseAll(ZmTimeBase* timeBase);
    virtual ZmResult setDurationAll(const ZmTime& duration);
    virtual ZmResult prefetchAll();
    virtual char prefetchComplete();
    virtual ZmResult addOutputConnectable(const char* name, ZmOutputConnectable* output);
    virtual void findAllDownStream();
    virtual void findDownStreamNodes(ZmOutputConnectable* output);

    bool onChangeState(ZmNodeState state) override;

    // Player lock: the members, the clock and the node state are read and changed under it.
    void lock() { waitNotify_.lock(); }
    void unlock() { waitNotify_.unlock(); }
    void notifyAll() { waitNotify_.notifyAll(); }
    // True when the calling thread is not the player thread.
    bool apiSanityCheck();
    // Carries out the queued requests, then the queued node events; the lock is held.
    void processEventQueues();
    // Until a queue holds something or ms milliseconds passed (0xffffffff: no limit).
    void waitForEventOrTime(uint32_t ms);
    // The run loop's last step: shutdown, then every request still queued is answered with
    // 514, node events released, and the thread-running flag cleared.
    void leaveRunLoop();
    // Makes a request of code, lets fill set its arguments and sends it; with wait, blocks
    // for the answer, lets read look at the request and returns the answer. The DEAD and
    // thread checks are made under the lock, so a request is never left behind in the queue
    // of a thread that has gone. 514, 518, 515 as the public calls answer.
    ZmResult sendRequest(long code, bool wait, const std::function<void(ZmPlayerAPIEvent&)>& fill,
                         const std::function<void(ZmPlayerAPIEvent&)>& read = nullptr);
    void setStartAnswerLimit(ZmTime limit) { startAnswerLimit_ = limit; }
    ZmQueue* getNodeEventQueue() const { return nodeEventQueue_; }
    ZmQueue* getApiQueue() const { return apiQueue_; }

    char threadRunning_ = 0;
    ZptThread* thread_ = nullptr;
    ZptThreadManager* threadManager_;
    char master_ = 0;
    char suspended_ = 0;
    ZmTimeBase* timeBase_ = nullptr;
    ZmDataSource* dataSource_;
    // The thread's count of warnings when the turn began (ZpLogOwner).
    uint64_t toldBeforeTurn_ = 0;
    char* localFileName_ = nullptr;
    char ownEnd_ = 0;
    char ownPrefetch_ = 0;
    long numFrames_ = -1;
    ZmTime startLatency_;
    char downstreamFound_ = 0;

private:
    struct SubNode {
        ZmNode* node;
        char prefetched = 0;
        char running = 0;
        char endOfMedia = 0;
        SubNode* next = nullptr;
    };

    // A getter's common guard and wait; false (lock not held) when the default applies.
    bool enterGetter();
    // The pool's pass: the loop's wait decision and the turn that follows it.
    bool pass(uint32_t& waitMs) override;
    // The wait of the loop on the pool: how long it may last, watching a clock moved by hand.
    uint32_t beginPoolWait(uint32_t ms);
    void endPoolWait();
    SubNode* findRecord(ZmNode* node);
    bool anyRunning();

    // Wakes the player's wait for its start when a clock moved by hand moves.
    class ClockWatch : public ZmTimeSourceObserver {
    public:
        explicit ClockWatch(ZmPlayer* player) : player_(player) {}
        void timeSourceChanged() override;

    private:
        ZmPlayer* player_;
    };

    // Wakes the player's pass on the pool when one of its queues is sent a message.
    class PoolWake : public ZmQueueWake {
    public:
        explicit PoolWake(ZmPlayer* player) : player_(player) {}
        void messageQueued() override;

    private:
        ZmPlayer* player_;
    };

    ZmQueue* apiQueue_;
    ZmQueue* nodeEventQueue_;
    // processEventQueues runs: what it took out of the queues has not all been handled.
    std::atomic<int> handlingMessages_{0};
    std::atomic<bool> soundWaitGivenUp_{false};
    ZmQueueWaiter* waiter_;
    ClockWatch clockWatch_{this};
    PoolWake poolWake_{this};
    // The pool that runs the loop; null with a thread of the player's own. Set before the
    // first pass and kept.
    ZmPlayerPool* pool_ = nullptr;
    // On the pool, between passes: the next pass begins after the loop's wait, and how long
    // that wait may last; whether the clock is watched meanwhile.
    bool afterWait_ = false;
    uint32_t nextWaitMs_ = 0;
    ZmTimeSource* watchedSource_ = nullptr;
    // The manual clock's time when the last wait ended (none yet: NaN).
    double clockSeen_ = std::numeric_limits<double>::quiet_NaN();
    SubNode* subNodes_ = nullptr;
    ZptWaitNotify waitNotify_;
    ZmTime startAnswerLimit_ = defaultStartAnswerLimit();
    // Set once the player reached STOPPED: a player that never did reports 513 at shutdown.
    char reachedStopped_ = 0;
    char shutDown_ = 0;
};
