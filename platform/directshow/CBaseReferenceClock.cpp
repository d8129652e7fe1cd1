#include "CBaseReferenceClock.h"

#include <algorithm>
#include <chrono>

#include "CAMEvent.h"

CBaseReferenceClock::CBaseReferenceClock() = default;

CBaseReferenceClock::~CBaseReferenceClock() { StopThread(); }

HRESULT CBaseReferenceClock::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IReferenceClock) {
        *out = static_cast<IReferenceClock*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CBaseReferenceClock::AddRef() { return ++refs_; }

ULONG CBaseReferenceClock::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT CBaseReferenceClock::GetTime(REFERENCE_TIME* time) {
    if (!time) return E_POINTER;
    *time = GetPrivateTime();
    return S_OK;
}

HRESULT CBaseReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                        DWORD_PTR* cookie) {
    if (!event || !cookie) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_);
    if (!thread_.joinable()) thread_ = std::thread([this] { serviceAdvises(); });
    *cookie = nextCookie_++;
    advises_.push_back({*cookie, baseTime + streamTime, 0, event});
    triggered_ = true;
    cv_.notify_all();
    return S_OK;
}

HRESULT CBaseReferenceClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                            HSEMAPHORE semaphore, DWORD_PTR* cookie) {
    if (!semaphore || !cookie) return E_POINTER;
    if (periodTime <= 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_);
    if (!thread_.joinable()) thread_ = std::thread([this] { serviceAdvises(); });
    *cookie = nextCookie_++;
    advises_.push_back({*cookie, startTime, periodTime, semaphore});
    triggered_ = true;
    cv_.notify_all();
    return S_OK;
}

HRESULT CBaseReferenceClock::Unadvise(DWORD_PTR cookie) {
    std::lock_guard<std::mutex> guard(m_);
    auto it = std::find_if(advises_.begin(), advises_.end(), [&](const Advise& a) { return a.cookie == cookie; });
    if (it == advises_.end()) return S_FALSE;
    advises_.erase(it);
    return S_OK;
}

void CBaseReferenceClock::TriggerThread() {
    std::lock_guard<std::mutex> guard(m_);
    triggered_ = true;
    cv_.notify_all();
}

void CBaseReferenceClock::StopThread() {
    {
        std::lock_guard<std::mutex> guard(m_);
        stopping_ = true;
        cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void CBaseReferenceClock::serviceAdvises() {
    std::unique_lock<std::mutex> guard(m_);
    while (!stopping_) {
        REFERENCE_TIME now = GetPrivateTime();
        REFERENCE_TIME next = INT64_MAX;
        for (auto it = advises_.begin(); it != advises_.end();) {
            if (it->due <= now) {
                it->event->Set();
                if (it->period == 0) {
                    it = advises_.erase(it);
                    continue;
                }
                it->due += it->period * ((now - it->due) / it->period + 1);
            }
            next = std::min(next, it->due);
            ++it;
        }
        triggered_ = false;
        // The time may be another clock's that jumps: never sleep long without looking again.
        auto wait = std::chrono::milliseconds(next == INT64_MAX ? 1000 : std::clamp<REFERENCE_TIME>((next - now) / 10000 + 1, 1, 1000));
        cv_.wait_for(guard, wait, [&] { return stopping_ || triggered_; });
    }
}

CSystemClock::~CSystemClock() { StopThread(); }

REFERENCE_TIME CSystemClock::GetPrivateTime() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}
