/*
 * Takes event-out callbacks on one thread and hands the latest value to another. Callback reads
 * into a local buffer and takes the lock only to publish, so no call into the event object runs
 * under it; seen copies the whole record under the same lock, which keeps counts and value
 * consistent.
 */
#include "ClientObserver.h"

ClientObserver::Seen ClientObserver::seen() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mSeen;
}

HRESULT ClientObserver::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IVrmlExEventOutObserver) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IVrmlExEventOutObserver*>(this);
    AddRef();
    return S_OK;
}

ULONG ClientObserver::Release() {
    // The count is kept in a local because no member may be read after delete this.
    ULONG left = --mRefs;
    if (left == 0) delete this;
    return left;
}

HRESULT ClientObserver::Callback(IVrmlExEventOut* value, double timeStamp, void* userData) {
    float read[3] = {};
    bool good = value && value == mWatched.load() && timeStamp == 0.0 && userData == mUserData;
    if (good) {
        IVrmlExEventOutSFVec3f* vector = nullptr;
        IVrmlExEventOutSFFloat* number = nullptr;
        if (value->QueryInterface(IID_IVrmlExEventOutSFVec3f, reinterpret_cast<void**>(&vector)) == S_OK) {
            good = vector->getValue(read) == S_OK;
            vector->Release();
        } else if (value->QueryInterface(IID_IVrmlExEventOutSFFloat, reinterpret_cast<void**>(&number)) == S_OK) {
            good = number->getValue(&read[0]) == S_OK;
            number->Release();
        } else {
            good = false;
        }
    }
    std::lock_guard<std::mutex> hold(mLock);
    ++mSeen.calls;
    if (!good) {
        // A wrong call still counts in calls, but leaves the last good value in place.
        ++mSeen.wrong;
        return S_OK;
    }
    for (int i = 0; i < 3; ++i) mSeen.value[i] = read[i];
    return S_OK;
}
