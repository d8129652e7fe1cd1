/*
 * Acts as a downstream node that records the player's calls and posts its answers as events. A
 * mutex guards the record, since the player thread may add to it while the test reads. The start
 * answer is posted at once or left to answerStart().
 */
#include "FakeRenderer.h"

#include <algorithm>

#include "ZmEndOfMediaEvent.h"
#include "ZmStartEvent.h"
#include "ZmStopAtTimeEvent.h"

FakeRenderer::FakeRenderer(StartAnswer answer) : ZmNode(nullptr), input_(this), answer_(answer) {
    // Set directly, so the node counts as initialized from the start.
    state_ = STOPPED;
}

void FakeRenderer::record(std::string call) {
    std::lock_guard<std::mutex> guard(m_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> FakeRenderer::calls() {
    std::lock_guard<std::mutex> guard(m_);
    // Returns a copy made under the lock, so the test can go through it while calls keep arriving.
    return calls_;
}

// Matches the whole text: "setLoop" does not count "setLoop 1".
int FakeRenderer::count(const std::string& call) {
    std::lock_guard<std::mutex> guard(m_);
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

ZmResult FakeRenderer::startAtTime(ZmTime refTime) {
    ZmResult result = ZmNode::startAtTime(refTime);
    // Recorded before the answer is posted, so whoever sees the start event also finds "start" in
    // the record.
    record("start");
    if (answer_ == StartAnswer::AT_ONCE) {
        answerStart();
    }
    return result;
}

void FakeRenderer::answerStart() {
    postEvent(new ZmStartEvent(this, ZmTime(), ZmTime()));
}

void FakeRenderer::stop() {
    ZmNode::stop();
    record("stop");
}

ZmResult FakeRenderer::setTimeBase(ZmTimeBase* timeBase) {
    record("setTimeBase");
    // A refusal is recorded too, but the base class is not told and keeps its old time base. Null
    // is never refused.
    if (timeBase && timeBase == refused_) {
        return ZM_FAIL;
    }
    return ZmNode::setTimeBase(timeBase);
}

void FakeRenderer::setLoop(char loop) {
    ZmNode::setLoop(loop);
    record(loop ? "setLoop 1" : "setLoop 0");
}

void FakeRenderer::endMedia() {
    postEvent(new ZmEndOfMediaEvent(this, ZmTime()));
}

void FakeRenderer::reachStopTime() {
    postEvent(new ZmStopAtTimeEvent(this, ZmTime(), ZmTime()));
}
