#include "CBaseReferenceClock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <system_error>
#include <thread>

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

// The thread every clock's advises are set by. Never destroyed: it waits until the process
// ends. Its mutex is taken before a clock's, never the other way round.
class ZdsAdviseThread {
public:
    static ZdsAdviseThread& get() {
        static ZdsAdviseThread* const thread = new ZdsAdviseThread;
        return *thread;
    }

    // The clock has advises now: looked at at once. False when no thread could be made.
    bool watch(CBaseReferenceClock* clock) {
        std::lock_guard<std::mutex> guard(m_);
        if (!started_) {
            try {
                std::thread([this] { run(); }).detach();
            } catch (const std::system_error&) {
                return false;
            }
            started_ = true;
        }
        if (std::find(clocks_.begin(), clocks_.end(), clock) == clocks_.end()) clocks_.push_back(clock);
        triggered_ = true;
        cv_.notify_all();
        return true;
    }

    void trigger() {
        std::lock_guard<std::mutex> guard(m_);
        triggered_ = true;
        cv_.notify_all();
    }

    // Under the thread's mutex, which it holds while it serves: the clock is not being
    // looked at once this returns.
    void forget(CBaseReferenceClock* clock) {
        std::lock_guard<std::mutex> guard(m_);
        clocks_.erase(std::remove(clocks_.begin(), clocks_.end(), clock), clocks_.end());
    }

private:
    void run() {
        std::unique_lock<std::mutex> guard(m_);
        for (;;) {
            // How long until the next advise falls due, in the time of its own clock.
            REFERENCE_TIME soonest = INT64_MAX;
            for (size_t i = 0; i < clocks_.size();) {
                REFERENCE_TIME now = 0;
                REFERENCE_TIME next = clocks_[i]->serviceAdvises(&now);
                if (next == INT64_MAX) {
                    // Nothing left to set: the clock is looked at again when it is advised.
                    clocks_.erase(clocks_.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                soonest = std::min(soonest, next - now);
                ++i;
            }
            triggered_ = false;
            // A clock's time may be another clock's that jumps: never sleep long without
            // looking again.
            auto wait = std::chrono::milliseconds(
                soonest == INT64_MAX ? 1000 : std::clamp<REFERENCE_TIME>(soonest / 10000 + 1, 1, 1000));
            cv_.wait_for(guard, wait, [&] { return triggered_; });
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<CBaseReferenceClock*> clocks_;
    bool started_ = false;
    bool triggered_ = false;
};

HRESULT CBaseReferenceClock::addAdvise(REFERENCE_TIME due, REFERENCE_TIME period, CAMEvent* event,
                                       DWORD_PTR* cookie) {
    {
        std::lock_guard<std::mutex> guard(m_);
        if (stopped_) return E_FAIL;
        *cookie = nextCookie_++;
        advises_.push_back({*cookie, due, period, event});
    }
    // Without the clock's mutex: the thread takes its own first.
    if (ZdsAdviseThread::get().watch(this)) return S_OK;
    Unadvise(*cookie);
    return E_OUTOFMEMORY;
}

HRESULT CBaseReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                        DWORD_PTR* cookie) {
    if (!event || !cookie) return E_POINTER;
    return addAdvise(baseTime + streamTime, 0, event, cookie);
}

HRESULT CBaseReferenceClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                            HSEMAPHORE semaphore, DWORD_PTR* cookie) {
    if (!semaphore || !cookie) return E_POINTER;
    if (periodTime <= 0) return E_INVALIDARG;
    return addAdvise(startTime, periodTime, semaphore, cookie);
}

HRESULT CBaseReferenceClock::Unadvise(DWORD_PTR cookie) {
    std::lock_guard<std::mutex> guard(m_);
    auto it = std::find_if(advises_.begin(), advises_.end(), [&](const Advise& a) { return a.cookie == cookie; });
    if (it == advises_.end()) return S_FALSE;
    advises_.erase(it);
    return S_OK;
}

void CBaseReferenceClock::TriggerThread() { ZdsAdviseThread::get().trigger(); }

void CBaseReferenceClock::StopThread() {
    {
        std::lock_guard<std::mutex> guard(m_);
        stopped_ = true;
        advises_.clear();
    }
    ZdsAdviseThread::get().forget(this);
}

REFERENCE_TIME CBaseReferenceClock::serviceAdvises(REFERENCE_TIME* nowOut) {
    std::lock_guard<std::mutex> guard(m_);
    REFERENCE_TIME now = GetPrivateTime();
    *nowOut = now;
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
    return next;
}

CSystemClock::~CSystemClock() { StopThread(); }

REFERENCE_TIME CSystemClock::GetPrivateTime() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}
