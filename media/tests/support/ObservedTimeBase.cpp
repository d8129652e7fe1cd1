#include "ObservedTimeBase.h"

namespace {

// Far longer than any wait these tests expect; only a hang reaches it.
constexpr auto kHangLimit = std::chrono::seconds(20);

}  // namespace

ObservedTimeBase::ObservedTimeBase(ZmManager* manager, ZmTimeSource* source)
    : ZmTimeBase(manager), ZmWin32TimeBase(manager, source) {}

ObservedTimeBase::~ObservedTimeBase() {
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
