#pragma once
// A concrete player for framework tests: its run loop has the shape every player shares,
// it initialises at once (or when released, or fails with a given code), and the test can
// run code on its thread, end its own media or reach its own stop time there. Its outputs
// are stubs that a test connects to FakeRenderers; the player deletes the renderers it
// found behind them when it shuts down.
#include <atomic>
#include <functional>
#include <thread>

#include "StubConnectables.h"
#include "ZmPlayer.h"

class FakePlayer : public ZmPlayer {
public:
    struct Options {
        bool audio = false;
        bool video = false;
        bool holdInitialization = false;
        ZmResult failInitialization = ZM_OK;
        bool withThread = true;
        // Formats the outputs list (for connections through the manager).
        std::vector<ZmFormat*> videoFormats;
        std::vector<ZmFormat*> audioFormats;
    };

    FakePlayer(ZmManager* manager, Options options);
    ~FakePlayer() override;

    StubOutput* audioOutput() { return audio_; }
    StubOutput* videoOutput() { return video_; }
    // Connects an output to a renderer the player then owns.
    void connect(StubOutput* output, class FakeRenderer* renderer);

    // Runs action on the player thread, with the player lock held, and waits for it (up to
    // the hang limit; false then).
    bool runOnPlayerThread(std::function<void()> action);
    bool releaseInitialization();
    bool endOwnMedia();
    bool reachOwnStopTime();

    // Runs in the destructor once waitAndShutdown has returned.
    std::function<void()> afterShutdown;

    std::atomic<int> shutdowns{0};
    std::thread::id shutdownThread;

    using ZmPlayer::catastrophicError;
    using ZmPlayer::lock;
    using ZmPlayer::unlock;
    using ZmPlayer::getApiQueue;
    using ZmPlayer::sendRequest;
    using ZmPlayer::setStartAnswerLimit;

protected:
    void run() override;
    void shutdown() override;
    void handleNodeEvent(ZmEvent* event) override;

private:
    Options options_;
    StubOutput* audio_ = nullptr;
    StubOutput* video_ = nullptr;
    bool holdInitialization_;
};
