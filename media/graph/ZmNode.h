#pragma once
// The base of every element of a media graph: a clock (forwarded to a ZmBasicClock it owns),
// a lifecycle state, a loop flag and a duration, named connectables that subclasses fill,
// and the distribution of its events to registered queues and listener objects.
//
// The node's mutex covers only its receiver list. Listener objects are called on the node's
// event poster thread, never under that mutex, so a listener may call back into the node.
#include <atomic>
#include <list>

#include "ZmClock.h"
#include "ZmEventListenerListEntry.h"
#include "ZmResult.h"
#include "ZmTime.h"

class ZmBasicClock;
class ZmEvent;
class ZmEventListener;
class ZmEventPoster;
class ZmInputConnectable;
class ZmManager;
class ZmOutputConnectable;
class ZmQueue;
class ZptMutex;

class ZmNode : public virtual ZmClock {
public:
    enum ZmNodeState {
        DEAD = 0,
        UNINITIALIZED = 1,
        INITIALIZING = 2,
        STOPPED = 3,
        PREFETCHING = 4,
        PREFETCHED = 5,
        STARTED = 6,
    };

    explicit ZmNode(ZmManager* manager = nullptr);
    // A node owns a thread and a clock; copies would share them.
    ZmNode(const ZmNode&) = delete;
    ZmNode& operator=(const ZmNode&) = delete;
    // Subclasses that own threads calling postEvent end them before this runs.
    ~ZmNode() override;

    // Clock operations: the owned clock's, results unchanged.
    ZmResult startAtTime(ZmTime refTime) override;
    ZmResult stopAtTime(ZmTime refTime) override;
    ZmTime getStopTime() override;
    void stop() override;
    ZmResult setRate(float* rate) override;
    float getRate() override;
    ZmResult setMediaTime(ZmTime mediaTime) override;
    ZmTime getMediaTime() override;
    ZmTime getSyncTime() override;
    ZmResult setTimeBase(ZmTimeBase* timeBase) override;
    ZmTimeBase* getTimeBase() override;

    virtual ZmNodeState getState();
    // {2147483647 s, 0}: no latency is known.
    virtual ZmTime getStartLatency();
    virtual ZmTime getLatency();

    // The node's own name table and count, not copies. 1.
    virtual ZmResult listInputs(char**& names, short* count);
    virtual ZmResult listOutputs(char**& names, short* count);
    // 1 with the connectable of exactly that name (case matters), or 836 with null.
    virtual ZmResult getOutputConnectable(const char* name, ZmOutputConnectable** out);
    virtual ZmResult getInputConnectable(const char* name, ZmInputConnectable** in);

    // Receivers get every later event, in registration order; registering twice gives two
    // deliveries. A queue is not referenced: its owner removes it before the queue goes.
    // 1; 513 for a null receiver; 515 when the event poster cannot be made.
    virtual ZmResult setEventListener(ZmQueue* queue);
    virtual ZmResult setEventListener(ZmEventListener* listener);
    // Removes the first entry for the receiver, if any; 1. When a listener object has no
    // entry left, its events still waiting in the poster are released and never reach it,
    // and (except on the poster thread) the call returns only after a handleEvent of it in
    // progress has returned, so the listener may be destroyed right after.
    virtual ZmResult removeEventListener(ZmQueue* queue);
    virtual ZmResult removeEventListener(ZmEventListener* listener);
    // Whether events it posted to listener objects are still on their way to them.
    bool deliveringEvents();

    virtual void setLoop(char loop);
    virtual char getLoop();
    // The base has nothing to fetch: it reports prefetch complete at once.
    virtual void prefetch();

    static const char* stateName(ZmNodeState state);

protected:
    // Whether the node may move to state; the base refuses every change out of DEAD.
    virtual bool onChangeState(ZmNodeState state);
    virtual ZmResult setDuration(const ZmTime& duration);
    // Hands event to every receiver and consumes the caller's reference.
    virtual void postEvent(ZmEvent* event);
    // The poster made at the first listener object; null when it cannot be made.
    virtual ZmEventPoster* createEventPoster();

    // False, with the state unchanged, when onChangeState refuses.
    bool setCurrentState(ZmNodeState state);
    ZmNodeState getCurrentState() const { return state_; }
    ZmManager* getManager() const { return manager_; }
    ZmBasicClock* getClock() const { return clock_; }

    // Read by a player's own thread while shutdown sets it from another.
    std::atomic<ZmNodeState> state_{UNINITIALIZED};
    ZmTime duration_{-1, 0};  // not known
    char loop_ = 0;
    ZmManager* manager_;

    // Parallel tables by index, filled by subclasses (which own them); the base only reads.
    char** inputNames_ = nullptr;
    char** outputNames_ = nullptr;
    ZmInputConnectable** inputs_ = nullptr;
    ZmOutputConnectable** outputs_ = nullptr;
    short inputCount_ = 0;
    short outputCount_ = 0;

private:
    // A player hands its duration to the nodes behind its outputs.
    friend class ZmPlayer;

    using ReceiverList = std::list<ZmEventListenerListEntry>;

    ReceiverList::iterator findListenerInList(ZmEventListener* listener);
    ReceiverList::iterator findListenerInList(ZmQueue* queue);

    ReceiverList receivers_;
    ZptMutex* mutex_;
    ZmEventPoster* poster_ = nullptr;
    ZmBasicClock* clock_;
};
