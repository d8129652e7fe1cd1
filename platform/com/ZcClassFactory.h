#pragma once
// The class factory of object class T (see ZcComObject.h). It holds a lock on its module
// while it lives, as LockServer does; outer objects may aggregate T only when T allows it.
#include <atomic>
#include <new>

#include "ZcComObject.h"

template <class T>
class ZcClassFactory final : private ZcModuleLock, public IClassFactory {
public:
    explicit ZcClassFactory(ZcModule& module) : ZcModuleLock(module) {}

    static IClassFactory* make(ZcModule& module) { return new (std::nothrow) ZcClassFactory(module); }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) return *out = nullptr, E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override {
        ULONG left = --mRefs;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) {
            if constexpr (ZcAggregatable<T>) {
                // An aggregate's outer object must ask for the inner IUnknown.
                if (!(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
                auto* object = new (std::nothrow) ZcAggregatedObject<T>(module(), outer);
                if (!object) return E_OUTOFMEMORY;
                *out = object->inner();
                return S_OK;
            } else {
                return CLASS_E_NOAGGREGATION;
            }
        }
        auto* object = ZcComObject<T>::create(module());
        if (!object) return E_OUTOFMEMORY;
        HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }

    HRESULT LockServer(BOOL lock) override {
        if (lock)
            module().lock();
        else
            module().unlock();
        return S_OK;
    }

private:
    std::atomic<ULONG> mRefs{1};
};

// The entry of class T in a server's class list.
template <class T>
constexpr ZcClassEntry zcClassEntry(const CLSID& clsid) {
    return {&clsid, &ZcClassFactory<T>::make};
}
