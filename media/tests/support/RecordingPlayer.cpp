/*
 * Turns the control calls made on a player into lines of text that a test drains with takeCalls.
 * Only startAtTime and stop change the state; the other recorded calls are just noted. No lock
 * guards the list, so the calls and takeCalls belong on one thread.
 */
#include "RecordingPlayer.h"

#include <cstdio>

#include "RecordingPort.h"

namespace {

// Three decimals keep the text stable for comparison: 2.0004 reads as 2.000.
std::string describe(const char* call, ZmTime time) {
    if (time == ZmTime::maxTime()) {
        return std::string(call) + " max";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s %.3f", call, time.getValue());
    return text;
}

}  // namespace

RecordingPlayer::RecordingPlayer(ZmManager* manager, ZmTime duration) : ZmPlayer(manager, nullptr) {
    duration_ = duration;
    setCurrentState(STOPPED);
}

ZmResult RecordingPlayer::getVideoRenderer(ZmVideoRenderer** renderer) {
    if (!renderer) {
        return ZM_FAIL;
    }
    // With no picture renderer set, the caller's pointer is left untouched and the answer is still
    // ZM_OK, so the caller must initialise it.
    if (video_) {
        *renderer = video_;
    }
    return ZM_OK;
}

RecordingPlayer::~RecordingPlayer() {
    // Called here because virtual calls made from the base destructor would no longer reach this
    // class.
    waitAndShutdown();
}

ZmResult RecordingPlayer::startAtTime(ZmTime refTime) {
    calls_.push_back(describe("startAtTime", refTime));
    setCurrentState(STARTED);
    return ZM_OK;
}

ZmResult RecordingPlayer::stopAtTime(ZmTime refTime) {
    calls_.push_back(describe("stopAtTime", refTime));
    return ZM_OK;
}

void RecordingPlayer::stop() {
    calls_.push_back("stop");
    setCurrentState(STOPPED);
}

ZmResult RecordingPlayer::setRate(float* rate) {
    char text[64];
    std::snprintf(text, sizeof text, "setRate %.3f", *rate);
    calls_.push_back(text);
    return ZM_OK;
}

ZmResult RecordingPlayer::setMediaTime(ZmTime mediaTime) {
    calls_.push_back(describe("setMediaTime", mediaTime));
    return ZM_OK;
}

ZmResult RecordingPlayer::setTimeBase(ZmTimeBase*) {
    calls_.push_back("setTimeBase");
    return ZM_OK;
}

ZmNode::ZmNodeState RecordingPlayer::getState() {
    return getCurrentState();
}

void RecordingPlayer::setLoop(char loop) {
    calls_.push_back(loop ? "setLoop 1" : "setLoop 0");
}

ZmResult RecordingPlayer::getNewAudioPort(ZmAudioOutputPort** port) {
    // The player owns the port; its address stays the same when the vector grows.
    ports_.push_back(std::make_unique<RecordingPort>());
    *port = ports_.back().get();
    return ZM_OK;
}

std::vector<std::string> RecordingPlayer::takeCalls() {
    std::vector<std::string> calls;
    calls.swap(calls_);
    return calls;
}
