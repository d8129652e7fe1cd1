#pragma once
// The sound hardware the DirectSound layer pretends to have, configured by tests in the
// process: the device caps, failures forced on chosen calls, a primary buffer that refuses
// its listener, an absent device. It counts the live objects. Shared by every thread.
#include <string>

#include "ZdsDirectSound.h"

// A failure forced on a call: the first `after` matching calls pass, the next `times` fail
// with `result`, later ones pass again.
struct ZdsForcedFailure {
    std::string call;  // the method's or entry point's name: "SetCooperativeLevel", "Lock", ...
    DWORD flags = 0;   // when not 0, only buffers (or requested buffers) with all these DSBCAPS bits
    int after = 0;
    int times = 1;
    HRESULT result = DSERR_GENERIC;
};

class ZdsMachine {
public:
    // ---- set by tests ----
    // Back to the default machine: a present device with the default caps, the library
    // loadable, the listener given, no forced failures.
    static void reset();
    // The library cannot be loaded by name (the window layer's module switch).
    static void setModuleAbsent(bool absent);
    // No sound device: opening answers DSERR_NODRIVER and the enumeration lists nothing.
    static void setDeviceAbsent(bool absent);
    // DSCAPS flags and the secondary rate range GetCaps reports.
    static void setCaps(DWORD flags, DWORD minSecondaryRate, DWORD maxSecondaryRate);
    // The primary buffer answers E_NOINTERFACE for the listener.
    static void setListenerRefused(bool refused);
    static void forceFailure(const ZdsForcedFailure& failure);

    // ---- read by tests ----
    // DirectSound objects and sound buffers alive.
    static int liveObjects();

    // ---- used by the objects ----
    static bool deviceAbsent();
    static bool listenerRefused();
    static DSCAPS caps();
    // DS_OK, or the result a forced failure gives this call.
    static HRESULT forcedResult(const char* call, DWORD flags);
    static void objectMade();
    static void objectGone();
};
