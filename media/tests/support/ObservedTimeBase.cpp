#include "ObservedTimeBase.h"

namespace {

// Far longer than any wait these tests expect; only a hang reaches it.
constexpr auto kHangLimit = std::chrono::seconds(20);

}  // namespace

ObservedTimeBase::ObservedTimeBase(ZmManager* manager, ZmTimeSource* source)
    : ZmTimeBase(manager), ZmWin32TimeBase(manager, source) {}

ObservedTimeBase::~ObservedTimeBase() {
    // A test that failed while the thread was held must not leave it held for ever.
    releaseService();
    // The thread calls our override: it must end before this part of the object does.
    shutdownThread();
}

uint64_t ObservedTimeBase::sleeps() {
    std::lock_guard<std::mutex> guard(m_);
    return sleeps_;
}

bool ObservedTimeBase::waitForSleepAfter(uint64_t after) {
    std::unique_lock<std::mutex> guard(m_);
    return cv_.wait_for(guard, kHangLimit, [&] { return sleeps_ > after; });
}

uint32_t ObservedTimeBase::lastSleepMs() {
    std::lock_guard<std::mutex> guard(m_);
    return lastMs_;
}

pthread_t ObservedTimeBase::timerThread() {
    std::lock_guard<std::mutex> guard(m_);
    return thread_;
}

void ObservedTimeBase::timerThreadWaiting(uint32_t ms) {
    std::lock_guard<std::mutex> guard(m_);
    ++sleeps_;
    lastMs_ = ms;
    thread_ = pthread_self();
    cv_.notify_all();
}

void ObservedTimeBase::holdNextService() {
    std::lock_guard<std::mutex> guard(m_);
    holdNext_ = true;
}

bool ObservedTimeBase::waitUntilHeld() {
    std::unique_lock<std::mutex> guard(m_);
    return cv_.wait_for(guard, kHangLimit, [&] { return held_; });
}

void ObservedTimeBase::releaseService() {
    std::lock_guard<std::mutex> guard(m_);
    holdNext_ = false;
    held_ = false;
    cv_.notify_all();
}

void ObservedTimeBase::serviceTimer(ZmTimer* timer) {
    {
        std::unique_lock<std::mutex> guard(m_);
        if (holdNext_) {
            holdNext_ = false;
            held_ = true;
            cv_.notify_all();
            cv_.wait(guard, [&] { return !held_; });
        }
    }
    ZmWin32TimeBase::serviceTimer(timer);
}
