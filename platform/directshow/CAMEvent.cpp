/*
 * Keeps one flag under a mutex: setting it wakes every waiter, and a wait that succeeds on an
 * auto-reset event clears it under that mutex, so one Set passes one waiter.
 */
#include "CAMEvent.h"

#include <chrono>

void CAMEvent::Set() {
    std::lock_guard<std::mutex> guard(m_);
    set_ = true;
    cv_.notify_all();
}

void CAMEvent::Reset() {
    std::lock_guard<std::mutex> guard(m_);
    set_ = false;
}

bool CAMEvent::Check() { return Wait(0); }

bool CAMEvent::Wait(uint32_t ms) {
    std::unique_lock<std::mutex> guard(m_);
    if (ms == 0xffffffffu) {
        cv_.wait(guard, [&] { return set_; });
    } else if (!cv_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return set_; })) {
        return false;
    }
    if (!manualReset_) set_ = false;
    return true;
}
