/*
 * Keeps one process-wide set of pretend hardware settings, written by the setters and read back by
 * deviceAbsent, listenerRefused, caps and forcedResult under a single mutex. Forced failures
 * gather in a list, and a forcedResult call that matches an entry advances that entry's counter,
 * so asking is itself a change of state. The live-object count sits outside the mutex as an
 * atomic, and reset leaves it alone.
 */
#include "ZdsMachine.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "ZsModules.h"

namespace {

constexpr const char* kModuleName = "DSOUND.DLL";
constexpr DWORD kDefaultCaps = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                               DSCAPS_CONTINUOUSRATE | DSCAPS_EMULDRIVER | DSCAPS_SECONDARYMONO |
                               DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;

struct Failure {
    ZdsForcedFailure asked;
    int seen = 0;
};

struct State {
    std::mutex mutex;
    bool deviceAbsent = false;
    bool listenerRefused = false;
    DWORD capsFlags = kDefaultCaps;
    DWORD minRate = DSBFREQUENCY_MIN;
    DWORD maxRate = DSBFREQUENCY_MAX;
    std::vector<Failure> failures;
};

// Never deleted, so threads or static destructors still running at process exit find the mutex
// intact.
State& state() {
    static State* s = new State();
    return *s;
}

std::atomic<int> gLive{0};

}  // namespace

void ZdsMachine::reset() {
    {
        // The block ends before the ZsModules call, so the lock is not held across it.
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.deviceAbsent = false;
        s.listenerRefused = false;
        s.capsFlags = kDefaultCaps;
        s.minRate = DSBFREQUENCY_MIN;
        s.maxRate = DSBFREQUENCY_MAX;
        s.failures.clear();
    }
    ZsModules::setAbsent(kModuleName, false);
}

void ZdsMachine::setModuleAbsent(bool absent) { ZsModules::setAbsent(kModuleName, absent); }

void ZdsMachine::setDeviceAbsent(bool absent) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().deviceAbsent = absent;
}

void ZdsMachine::setCaps(DWORD flags, DWORD minSecondaryRate, DWORD maxSecondaryRate) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().capsFlags = flags;
    state().minRate = minSecondaryRate;
    state().maxRate = maxSecondaryRate;
}

void ZdsMachine::setListenerRefused(bool refused) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().listenerRefused = refused;
}

void ZdsMachine::forceFailure(const ZdsForcedFailure& failure) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().failures.push_back(Failure{failure, 0});
}

int ZdsMachine::liveObjects() { return gLive.load(); }

bool ZdsMachine::deviceAbsent() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().deviceAbsent;
}

bool ZdsMachine::listenerRefused() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().listenerRefused;
}

DSCAPS ZdsMachine::caps() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    caps.dwFlags = s.capsFlags;
    caps.dwMinSecondarySampleRate = s.minRate;
    caps.dwMaxSecondarySampleRate = s.maxRate;
    caps.dwPrimaryBuffers = 1;
    return caps;
}

HRESULT ZdsMachine::forcedResult(const char* call, DWORD flags) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (Failure& f : s.failures) {
        // Asked flags of 0 match whatever the caller passes; otherwise every asked bit must be
        // present.
        if (f.asked.call != call || (flags & f.asked.flags) != f.asked.flags) continue;
        // With after 2 and times 1, indexes 0 and 1 pass, 2 fails and 3 passes. A hit returns at
        // once, so later entries for the same call do not count it.
        int index = f.seen++;
        if (index >= f.asked.after && index < f.asked.after + f.asked.times) return f.asked.result;
    }
    return DS_OK;
}

void ZdsMachine::objectMade() { ++gLive; }

void ZdsMachine::objectGone() { --gLive; }
