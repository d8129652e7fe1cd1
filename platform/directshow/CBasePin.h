/*
 * Declares the base on which input and output pins build their connections. The public IPin calls
 * do the locking and the order of steps, while the virtual hooks below let a subclass decide on
 * types and set up or drop what a connection needs. The owning filter drives Active, Run and
 * Inactive as its state changes, and does so for connected pins only.
 */
#pragma once
// The common pin: connection, media type and segment. An output pin proposes its own types
// (GetMediaType) to the receiving pin; the receiver checks (CheckMediaType), takes
// (SetMediaType) and completes the connection.
#include <string>

#include "CCritSec.h"
#include "CMediaType.h"

class CBaseFilter;

class CBasePin : public IPin {
public:
    CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
             const char16_t* name, PIN_DIRECTION direction);
    CBasePin(const CBasePin&) = delete;
    CBasePin& operator=(const CBasePin&) = delete;
    virtual ~CBasePin();

    HRESULT QueryInterface(REFIID iid, void** out) override { return NonDelegatingQueryInterface(iid, out); }
    ULONG AddRef() override;
    ULONG Release() override;
    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** out);

    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryId(LPWSTR* id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** out) override;
    HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override = 0;
    HRESULT EndFlush() override = 0;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // Only S_OK accepts the type; S_FALSE refuses it just as an error does.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual HRESULT SetMediaType(const CMediaType* type);
    // The position-th type this pin proposes; VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // Called once before any type is tried. An override should call the base, which compares
    // directions, and may keep interfaces that BreakConnect later releases.
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT CompleteConnect(IPin* receivePin);
    // Called after failed attempts as well as on Disconnect, so an override must cope with a
    // connection that is half made or was never made.
    virtual HRESULT BreakConnect();
    // Called as the filter leaves the stopped state, before any Run; a failure stops the filter
    // from pausing.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    bool IsConnected() const { return connected_ != nullptr; }
    // Not referenced for the caller: add a reference to keep the pin beyond the connection.
    IPin* GetConnected() const { return connected_; }
    bool IsStopped();
    const CMediaType& CurrentMediaType() const { return mt_; }
    const std::u16string& Name() const { return name_; }
    CBaseFilter* Filter() const { return filter_; }
    REFERENCE_TIME CurrentStartTime() const { return segmentStart_; }
    double CurrentRate() const { return rate_; }

protected:
    // Tries one type with the receiver: both sides agree or nothing changes.
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);

    // Not referenced: a reference on the pin is already one on the filter, and the filter must
    // outlive its pins.
    CBaseFilter* filter_;
    // Guards connecting, disconnecting and the connection queries. It is supplied by the creator,
    // not owned.
    CCritSec* lock_;
    std::u16string name_;
    PIN_DIRECTION direction_;
    IPin* connected_ = nullptr;  // referenced
    // Keeps the last type set, even after a disconnect or a failed attempt, so it describes a
    // connection only while connected_ is set.
    CMediaType mt_;
    // The segment as last given to NewSegment, stored without taking lock_.
    REFERENCE_TIME segmentStart_ = 0;
    REFERENCE_TIME segmentStop_ = 0;
    double rate_ = 1.0;
};
