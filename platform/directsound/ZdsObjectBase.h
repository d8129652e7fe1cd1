#pragma once
// What every DirectSound object shares: its reference count, its place in the live-object
// count, and the wrapper that lets a forced failure answer a call before the object does.
#include <atomic>

#include "ZdsMachine.h"

class ZdsObjectBase {
public:
    ZdsObjectBase(const ZdsObjectBase&) = delete;
    ZdsObjectBase& operator=(const ZdsObjectBase&) = delete;

protected:
    ZdsObjectBase() { ZdsMachine::objectMade(); }
    virtual ~ZdsObjectBase() { ZdsMachine::objectGone(); }

    ULONG addRef() { return ++refs_; }
    // A reference for an object found through a plain pointer, unless it is already going.
    bool tryAddRef() {
        ULONG seen = refs_.load();
        while (seen != 0)
            if (refs_.compare_exchange_weak(seen, seen + 1)) return true;
        return false;
    }
    // The count left; the object is gone at 0.
    ULONG releaseObject() {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    template <class Body>
    static HRESULT checked(const char* call, DWORD flags, Body body) {
        HRESULT result = ZdsMachine::forcedResult(call, flags);
        return result == DS_OK ? body() : result;
    }

private:
    std::atomic<ULONG> refs_{1};
};
