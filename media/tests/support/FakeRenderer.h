#pragma once
// A downstream node for player tests: it answers its start with ZmStartEvent (unless told to
// stay silent or to wait for answerStart), can refuse one time base, records the calls the
// player makes, and posts its end of media or stop time when the test says so. Its input is
// what a player output connects to.
#include <mutex>
#include <string>
#include <vector>

#include "StubConnectables.h"
#include "ZmNode.h"

class FakeRenderer : public ZmNode {
public:
    enum class StartAnswer { AT_ONCE, ON_REQUEST, NEVER };

    explicit FakeRenderer(StartAnswer answer = StartAnswer::AT_ONCE);

    ZmInputConnectable* input() { return &input_; }

    ZmResult startAtTime(ZmTime refTime) override;
    void stop() override;
    ZmResult setTimeBase(ZmTimeBase* timeBase) override;
    void setLoop(char loop) override;

    void refuseTimeBase(ZmTimeBase* timeBase) { refused_ = timeBase; }
    // Posts what a renderer posts when its media ends, its stop time passes, or its start
    // was answered late.
    void answerStart();
    void endMedia();
    void reachStopTime();

    // "start", "stop", "setLoop 1", "setTimeBase"... in order.
    std::vector<std::string> calls();
    int count(const std::string& call);
    ZmTime duration() const { return duration_; }

private:
    void record(std::string call);

    StubInput input_;
    StartAnswer answer_;
    ZmTimeBase* refused_ = nullptr;
    std::mutex m_;
    std::vector<std::string> calls_;
};
