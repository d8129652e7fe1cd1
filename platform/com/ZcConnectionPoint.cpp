/*
 * Keeps the sinks advised for one event interface and fires calls at them. Advise stores the
 * sink's pointer for that interface under a new cookie, Unadvise removes it by cookie, and firing
 * walks a referenced snapshot. The mutex guards only the list and the cookie counter; sinks are
 * called and released outside it, so they may re-enter the point.
 */
#include "ZcConnectionPoint.h"

ZcConnectionPoint::ZcConnectionPoint(IUnknown& owner, IConnectionPointContainer& container, const IID& iid)
    : mOwner(owner), mContainer(container), mIid(iid) {}

ZcConnectionPoint::~ZcConnectionPoint() {
    for (Connection& c : mConnections) c.sink->Release();
}

HRESULT ZcConnectionPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (!(iid == IID_IUnknown || iid == IID_IConnectionPoint)) return *out = nullptr, E_NOINTERFACE;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

// The point has no count of its own: a client holding it keeps the whole owner alive.
ULONG ZcConnectionPoint::AddRef() { return mOwner.AddRef(); }

// May destroy the owner, and this point with it, so no member may be touched afterwards.
ULONG ZcConnectionPoint::Release() { return mOwner.Release(); }

HRESULT ZcConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = mIid;
    return S_OK;
}

HRESULT ZcConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    mContainer.AddRef();
    *container = &mContainer;
    return S_OK;
}

HRESULT ZcConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    void* events = nullptr;
    // The reference this query returns is the one the list keeps until Unadvise or the destructor
    // releases it.
    if (FAILED(sink->QueryInterface(mIid, &events)) || !events) return CONNECT_E_CANNOTCONNECT;
    std::lock_guard<std::mutex> lock(mMutex);
    DWORD given = mNextCookie++;
    // Advise reports 0 on failure, so the counter steps over it on wrapping.
    if (mNextCookie == 0) mNextCookie = 1;
    mConnections.push_back({given, static_cast<IUnknown*>(events)});
    *cookie = given;
    return S_OK;
}

HRESULT ZcConnectionPoint::Unadvise(DWORD cookie) {
    IUnknown* sink = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mConnections.begin(); it != mConnections.end(); ++it)
            if (it->cookie == cookie) {
                sink = it->sink;
                mConnections.erase(it);
                break;
            }
    }
    if (!sink) return CONNECT_E_NOCONNECTION;
    // Released outside the lock: the sink's release may call back into this point.
    sink->Release();
    return S_OK;
}

HRESULT ZcConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (connections) *connections = nullptr;
    return E_NOTIMPL;
}

void ZcConnectionPoint::forEachSink(const std::function<void(IUnknown* sink)>& f) {
    std::vector<IUnknown*> sinks;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (Connection& c : mConnections) {
            // Keeps the sink alive through the snapshot even if it is unadvised meanwhile; such a
            // sink still gets this round's call.
            c.sink->AddRef();
            sinks.push_back(c.sink);
        }
    }
    for (IUnknown* sink : sinks) {
        f(sink);
        sink->Release();
    }
}

void ZcConnectionPoint::invokeEach(DISPID id, DISPPARAMS* params) {
    forEachSink([&](IUnknown* sink) {
        // The cast holds only when mIid names an interface derived from IDispatch, since Advise
        // stored the pointer for mIid. The result is dropped, so one failing sink doesn't stop the
        // others.
        static_cast<IDispatch*>(sink)->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, params, nullptr, nullptr, nullptr);
    });
}

size_t ZcConnectionPoint::sinkCount() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mConnections.size();
}

HRESULT ZcConnectionPoint::find(std::initializer_list<ZcConnectionPoint*> points, REFIID iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (ZcConnectionPoint* point : points)
        if (point->mIid == iid) {
            // Adds to the owner's count, which the caller gives back through the point's Release.
            point->AddRef();
            *out = point;
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}
