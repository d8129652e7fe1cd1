#pragma once
// A reference clock over a subclass's time: advises are kept in a list and set by a thread
// of the clock when they fall due. A clock whose time can jump calls TriggerThread so that
// the thread looks again at once.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ZdsDirectShow.h"

class CBaseReferenceClock : public IReferenceClock {
public:
    CBaseReferenceClock();
    CBaseReferenceClock(const CBaseReferenceClock&) = delete;
    CBaseReferenceClock& operator=(const CBaseReferenceClock&) = delete;
    virtual ~CBaseReferenceClock();

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetTime(REFERENCE_TIME* time) override;
    HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                       DWORD_PTR* cookie) override;
    HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE semaphore,
                           DWORD_PTR* cookie) override;
    HRESULT Unadvise(DWORD_PTR cookie) override;

    virtual REFERENCE_TIME GetPrivateTime() = 0;
    void TriggerThread();

protected:
    // Subclasses stop the thread in their destructors, before their time goes away.
    void StopThread();

private:
    struct Advise {
        DWORD_PTR cookie;
        REFERENCE_TIME due;
        REFERENCE_TIME period;  // 0: once
        CAMEvent* event;
    };
    void serviceAdvises();

    std::atomic<ULONG> refs_{0};
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Advise> advises_;
    DWORD_PTR nextCookie_ = 1;
    bool stopping_ = false;
    bool triggered_ = false;
    std::thread thread_;
};

// The machine's monotonic time.
class CSystemClock : public CBaseReferenceClock {
public:
    ~CSystemClock() override;
    REFERENCE_TIME GetPrivateTime() override;
};
