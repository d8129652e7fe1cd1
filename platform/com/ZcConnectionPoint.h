#pragma once
// Outgoing interfaces: an object offers one connection point per event interface through
// IConnectionPointContainer, and clients advise their sinks on it. A ZcConnectionPoint
// lives inside its object and counts its references there.
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "ZcDispatch.h"

inline constexpr IID IID_IConnectionPointContainer{0xB196B284, 0xBAB4, 0x101A,
                                                   {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnectionPoints{0xB196B285, 0xBAB4, 0x101A,
                                               {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnections{0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// Enumerations of connections are not offered (E_NOTIMPL).
class IEnumConnections;
class IEnumConnectionPoints;
class IConnectionPointContainer;

class IConnectionPoint : public IUnknown {
public:
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;
};

class IConnectionPointContainer : public IUnknown {
public:
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};

class ZcConnectionPoint final : public IConnectionPoint {
public:
    // owner counts the references; container is the object's own container interface.
    ZcConnectionPoint(IUnknown& owner, IConnectionPointContainer& container, const IID& iid);
    ~ZcConnectionPoint();
    ZcConnectionPoint(const ZcConnectionPoint&) = delete;
    ZcConnectionPoint& operator=(const ZcConnectionPoint&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    // The sink must answer the event interface; CONNECT_E_CANNOTCONNECT otherwise.
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    // CONNECT_E_NOCONNECTION for a cookie not advised (or already unadvised).
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** connections) override;

    // Calls f with each advised sink (as the event interface), in advising order. Sinks may
    // unadvise from inside f: each call works on the list as it was when firing began.
    void forEachSink(const std::function<void(IUnknown* sink)>& f);
    // For an event interface that is a dispinterface: invokes the method on every sink.
    void invokeEach(DISPID id, DISPPARAMS* params);
    size_t sinkCount();

    // FindConnectionPoint of a container that offers these points.
    static HRESULT find(std::initializer_list<ZcConnectionPoint*> points, REFIID iid, IConnectionPoint** out);

private:
    struct Connection {
        DWORD cookie;
        IUnknown* sink;
    };
    IUnknown& mOwner;
    IConnectionPointContainer& mContainer;
    IID mIid;
    std::mutex mMutex;
    std::vector<Connection> mConnections;
    DWORD mNextCookie = 1;
};
