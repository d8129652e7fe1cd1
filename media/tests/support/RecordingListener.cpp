/*
 * Records events under one mutex, with one condition variable serving both the test's waits and a
 * held call. A test arms the hold with holdNextCall, awaits waitUntilHeld, then calls release.
 */
#include "RecordingListener.h"

#include "HangLimit.h"

RecordingListener::~RecordingListener() = default;

void RecordingListener::handleEvent(ZmEvent* event) {
    std::function<void(ZmEvent*)> action;
    {
        std::unique_lock<std::mutex> guard(m_);
        calls_.push_back({event->getEventType(), std::this_thread::get_id()});
        // Copied under the lock but run after it, so the action may call back into this listener.
        // An action set while this call is held applies from the next call.
        action = action_;
        if (holdNext_) {
            holdNext_ = false;
            held_ = true;
            cv_.notify_all();
            cv_.wait(guard, [&] { return !held_; });
        }
        cv_.notify_all();
    }
    if (action) {
        action(event);
    }
}

void RecordingListener::holdNextCall() {
    std::lock_guard<std::mutex> guard(m_);
    holdNext_ = true;
}

bool RecordingListener::waitUntilHeld() {
    std::unique_lock<std::mutex> guard(m_);
    return cv_.wait_for(guard, kHangLimit, [&] { return held_; });
}

void RecordingListener::release() {
    std::lock_guard<std::mutex> guard(m_);
    // Ends only a hold in progress; one that is armed but not yet reached stays armed.
    held_ = false;
    cv_.notify_all();
}

void RecordingListener::setAction(std::function<void(ZmEvent*)> action) {
    std::lock_guard<std::mutex> guard(m_);
    action_ = std::move(action);
}

bool RecordingListener::waitForCalls(size_t count) {
    std::unique_lock<std::mutex> guard(m_);
    return cv_.wait_for(guard, kHangLimit, [&] { return calls_.size() >= count; });
}

std::vector<RecordingListener::Call> RecordingListener::calls() {
    std::lock_guard<std::mutex> guard(m_);
    return calls_;
}
