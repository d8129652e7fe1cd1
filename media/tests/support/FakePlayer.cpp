/*
 * Runs a player whose thread handles queued messages and steps from UNINITIALIZED through
 * INITIALIZING to STOPPED. Tests reach that thread by wrapping a function in an ActionEvent,
 * sending it to the node-event queue and waiting until it has run. Shutdown looks for downstream
 * nodes if that has not been done yet, then destroys them; the stub outputs are deleted last, by
 * the destructor.
 */
#include "FakePlayer.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "FakeRenderer.h"
#include "HangLimit.h"
#include "ZmEvent.h"
#include "ZmInitializedEvent.h"
#include "ZmQueue.h"

namespace {

// Carries test code to the player thread through its node-event queue.
class ActionEvent : public ZmEvent {
public:
    // handleNodeEvent casts on this value alone, so no other event sent to the player may use it.
    static constexpr ZmEventType_s kType = 1000;

    // Shared by the event and the waiting caller, because the caller may give up while the event
    // is still queued.
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };

    ActionEvent(std::function<void()> action, std::shared_ptr<Done> done)
        : ZmEvent(nullptr, kType), action(std::move(action)), done(std::move(done)) {}

    void runAndSignal() {
        action();
        std::lock_guard<std::mutex> guard(done->m);
        done->done = true;
        done->cv.notify_all();
    }

    std::function<void()> action;
    std::shared_ptr<Done> done;

protected:
    ~ActionEvent() override = default;
};

}  // namespace

FakePlayer::FakePlayer(ZmManager* manager, Options options)
    : ZmPlayer(manager, nullptr),
      options_(std::move(options)),
      holdInitialization_(options_.holdInitialization) {
    if (options_.audio) {
        audio_ = new StubOutput(options_.audioFormats);
        addOutputConnectable("Audio", audio_);
    }
    if (options_.video) {
        video_ = new StubOutput(options_.videoFormats);
        addOutputConnectable("Video", video_);
    }
    // Started last: run() reads options_ and holdInitialization_, and the outputs must exist by
    // then.
    if (options_.withThread) {
        startThread();
    }
}

FakePlayer::~FakePlayer() {
    // Must be called here: in the base destructor, shutdown() would no longer reach this class's
    // override and the members would be gone.
    waitAndShutdown();
    if (afterShutdown) {
        afterShutdown();
    }
    delete audio_;
    delete video_;
}

void FakePlayer::connect(StubOutput* output, FakeRenderer* renderer) {
    output->connectTo(renderer->input());
}

void FakePlayer::run() {
    // Zero keeps the first pass from sleeping before initialization has begun.
    uint32_t waitMs = 0;
    for (;;) {
        lock();
        // Messages come before the DEAD check, so those already queued are handled before the loop
        // ends.
        if (hasQueuedMessages()) {
            processEventQueues();
            unlock();
        } else if (getCurrentState() == DEAD) {
            unlock();
            break;
        } else {
            unlock();
            waitForEventOrTime(waitMs);
        }
        lock();
        // Waits without limit unless a step below asks for another pass at once.
        waitMs = 0xffffffffu;
        ZmNodeState state = getCurrentState();
        // While initialization is held, the thread sleeps in this state. The action from
        // releaseInitialization() wakes it and clears the flag, and this check then passes in the
        // same round.
        if (state == UNINITIALIZED && !holdInitialization_) {
            setCurrentState(INITIALIZING);
            waitMs = 0;
        } else if (state == INITIALIZING) {
            if (options_.failInitialization != ZM_OK) {
                // The break skips the unlock at the end of the loop, so the lock is given up here.
                unlock();
                catastrophicError(options_.failInitialization);
                break;
            }
            setCurrentState(STOPPED);
            postEvent(new ZmInitializedEvent(this, ZM_OK));
        }
        unlock();
    }
    leaveRunLoop();
}

void FakePlayer::shutdown() {
    ++shutdowns;
    shutdownThread = std::this_thread::get_id();
    // A player shut down before any search would otherwise not know the renderers connected to it.
    if (!downstreamFound_) {
        findAllDownStream();
    }
    destroyAll();
}

void FakePlayer::handleNodeEvent(ZmEvent* event) {
    if (event->getEventType() == ActionEvent::kType) {
        static_cast<ActionEvent*>(event)->runAndSignal();
        event->unref();
        return;
    }
    ZmPlayer::handleNodeEvent(event);
}

// Call it from another thread: the player thread would block waiting for an event only it can
// handle. After a false return the action may still run later, so whatever it captures by
// reference must stay alive.
bool FakePlayer::runOnPlayerThread(std::function<void()> action) {
    auto done = std::make_shared<ActionEvent::Done>();
    getNodeEventQueue()->send(new ActionEvent(std::move(action), done));
    std::unique_lock<std::mutex> guard(done->m);
    return done->cv.wait_for(guard, kHangLimit, [&] { return done->done; });
}

bool FakePlayer::releaseInitialization() {
    return runOnPlayerThread([this] { holdInitialization_ = false; });
}

bool FakePlayer::endOwnMedia() {
    // Both steps form one action, so the player thread handles no other message between them.
    return runOnPlayerThread([this] {
        ownEnd_ = 1;
        handleEOM(this);
    });
}

bool FakePlayer::reachOwnStopTime() {
    return runOnPlayerThread([this] {
        ownEnd_ = 1;
        handleStopTime(this);
    });
}
