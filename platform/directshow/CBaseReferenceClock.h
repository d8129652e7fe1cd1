#pragma once
// A reference clock over a subclass's time: advises are kept in a list and set when they
// fall due by a thread that every clock of the process shares. A clock whose time can jump
// calls TriggerThread so that the thread looks again at once.
#include <atomic>
#include <mutex>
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
    // Subclasses leave the shared thread in their destructors, before their time goes away:
    // once this returns, the thread no longer looks at the clock.
    void StopThread();

private:
    friend class ZdsAdviseThread;
    struct Advise {
        DWORD_PTR cookie;
        REFERENCE_TIME due;
        REFERENCE_TIME period;  // 0: once
        CAMEvent* event;
    };
    // On the shared thread: sets what is due; the time of the next due advise (INT64_MAX:
    // none) and, in nowOut, the clock's time.
    REFERENCE_TIME serviceAdvises(REFERENCE_TIME* nowOut);
    HRESULT addAdvise(REFERENCE_TIME due, REFERENCE_TIME period, CAMEvent* event, DWORD_PTR* cookie);

    std::atomic<ULONG> refs_{0};
    std::mutex m_;
    std::vector<Advise> advises_;
    DWORD_PTR nextCookie_ = 1;
    bool stopped_ = false;
};

// The machine's monotonic time.
class CSystemClock : public CBaseReferenceClock {
public:
    ~CSystemClock() override;
    REFERENCE_TIME GetPrivateTime() override;
};
