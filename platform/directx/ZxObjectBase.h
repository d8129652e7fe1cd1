#pragma once
// What every DirectDraw and Direct3D object shares: its reference count, its name in the
// machine's call log ("Surface#3"), its place in the live-object count, and the wrapper
// that lets a forced failure answer a call before the object does, then logs the call.
#include <atomic>
#include <string>

#include "ZxDirectXTypes.h"
#include "ZxMachine.h"

class ZxObjectBase {
public:
    ZxObjectBase(const ZxObjectBase&) = delete;
    ZxObjectBase& operator=(const ZxObjectBase&) = delete;

    const std::string& label() const { return mLabel; }
    uint32_t serial() const { return mSerial; }

    // printf-style text for a logged call's arguments.
    static std::string describe(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static std::string describe(const RECT* rect);

protected:
    explicit ZxObjectBase(const char* kind);
    virtual ~ZxObjectBase();

    ULONG addRef() { return ++mRefs; }
    // The count left; the object is gone at 0.
    ULONG releaseObject() {
        ULONG left = --mRefs;
        if (left == 0) delete this;
        return left;
    }

    // QueryInterface of an object with one interface besides IUnknown.
    template <class Interface>
    HRESULT answer(REFIID iid, REFIID own, LPVOID* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown || iid == own)) return E_NOINTERFACE;
        auto* self = dynamic_cast<Interface*>(this);
        self->AddRef();
        *out = self;
        return DD_OK;
    }

    template <class Body>
    HRESULT logged(const char* call, DWORD caps, const std::string& arguments, Body body) {
        HRESULT result = ZxMachine::forcedResult(call, caps);
        if (result == DD_OK) result = body();
        ZxMachine::record(ZxLoggedCall{mLabel, call, arguments, result});
        return result;
    }

private:
    std::atomic<ULONG> mRefs{1};
    uint32_t mSerial;
    std::string mLabel;
};
