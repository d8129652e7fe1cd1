#pragma once
// The finished form of a server's object class T. T derives from its interfaces and
// answers `void* queryOwn(REFIID)` with the interface pointer for each identifier it
// implements (IID_IUnknown included, always the same pointer), adding no reference.
// T is made with the module first when it takes one. ZcComObject<T> counts references
// and holds a lock on the server's module while it lives; ZcAggregatedObject<T> is T inside an outer object, to which its IUnknown defers.
// A class that can be aggregated says so with `static constexpr bool kAggregatable = true`.
#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "ZcModule.h"

template <class T>
concept ZcAggregatable = requires { requires T::kAggregatable; };

namespace zc_detail {
// T with its IUnknown filled in, so that its constructors can be asked about.
template <class T>
struct Completed final : T {
    using T::T;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
};
template <class T, class... A>
inline constexpr bool takesModule = std::is_constructible_v<Completed<T>, ZcModule&, A...>;
}  // namespace zc_detail

template <class T>
class ZcComObject final : private ZcModuleLock, public T {
public:
    template <class... A>
        requires zc_detail::takesModule<T, A...>
    explicit ZcComObject(ZcModule& module, A&&... arguments)
        : ZcModuleLock(module), T(module, std::forward<A>(arguments)...) {}
    template <class... A>
        requires(!zc_detail::takesModule<T, A...>)
    explicit ZcComObject(ZcModule& module, A&&... arguments)
        : ZcModuleLock(module), T(std::forward<A>(arguments)...) {}

    // A new object holding one reference, or null when memory runs out.
    template <class... A>
    static ZcComObject* create(ZcModule& module, A&&... arguments) {
        return new (std::nothrow) ZcComObject(module, std::forward<A>(arguments)...);
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = this->queryOwn(iid);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override {
        ULONG left = --mRefs;
        if (left == 0) delete this;
        return left;
    }
    using ZcModuleLock::module;

private:
    std::atomic<ULONG> mRefs{1};
};

template <class T>
class ZcAggregatedObject final : private ZcModuleLock, public T {
public:
    ZcAggregatedObject(ZcModule& module, IUnknown* outer)
        requires zc_detail::takesModule<T>
        : ZcModuleLock(module), T(module), mOuter(outer), mInner(this) {}
    ZcAggregatedObject(ZcModule& module, IUnknown* outer)
        requires(!zc_detail::takesModule<T>)
        : ZcModuleLock(module), T(), mOuter(outer), mInner(this) {}

    // The inner IUnknown, the outer object's only way to reach and release this one.
    IUnknown* inner() { return &mInner; }

    HRESULT QueryInterface(REFIID iid, void** out) override { return mOuter->QueryInterface(iid, out); }
    ULONG AddRef() override { return mOuter->AddRef(); }
    ULONG Release() override { return mOuter->Release(); }
    using ZcModuleLock::module;

private:
    class Inner final : public IUnknown {
    public:
        explicit Inner(ZcAggregatedObject* owner) : mOwner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** out) override {
            if (!out) return E_POINTER;
            if (iid == IID_IUnknown) {
                *out = this;
                AddRef();
                return S_OK;
            }
            *out = mOwner->queryOwn(iid);
            if (!*out) return E_NOINTERFACE;
            mOwner->mOuter->AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return ++mRefs; }
        ULONG Release() override {
            ULONG left = --mRefs;
            if (left == 0) delete mOwner;
            return left;
        }

    private:
        ZcAggregatedObject* mOwner;
        std::atomic<ULONG> mRefs{1};
    };

    IUnknown* mOuter;  // not referenced: the outer object owns this one
    Inner mInner;
};
