#pragma once
// An observer of one SFFloat or SFVec3f event-out: each call reads the value inside the
// callback, as a client must (the call runs on the world's thread while the world waits),
// and keeps it for the client's own thread.
#include <atomic>
#include <mutex>

#include "HVPRORARALib.h"

class ClientObserver final : public IVrmlExEventOutObserver {
public:
    struct Seen {
        int calls = 0;
        // The last value read; a float fills value[0] only.
        float value[3] = {};
        // Calls whose read failed or whose event-out, time stamp or user data were wrong.
        int wrong = 0;
    };

    // Made with one reference, the caller's; userData is what advise is given.
    explicit ClientObserver(void* userData) : mUserData(userData) {}

    // The event-out it was advised on, to compare with the one each call names.
    void watch(IVrmlExEventOut* eventOut) { mWatched = eventOut; }
    Seen seen() const;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override;
    HRESULT Callback(IVrmlExEventOut* value, double timeStamp, void* userData) override;

private:
    std::atomic<ULONG> mRefs{1};
    void* const mUserData;
    std::atomic<IVrmlExEventOut*> mWatched{nullptr};
    mutable std::mutex mLock;
    Seen mSeen;
};
