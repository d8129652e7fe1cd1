/*
 * Joins two pins and undoes the join when any step fails. Connect checks the other pin, then
 * offers it one type after another through AttemptConnection; the other pin answers in
 * ReceiveConnection, and each side finishes with its own CompleteConnect. Both sides need a
 * stopped filter and no present connection. CheckConnect may already take hold of resources, so
 * its failure, like later ones, leads to BreakConnect. The pin has no reference count of its own:
 * AddRef and Release go to the filter.
 */
#include "CBasePin.h"

#include <cstring>

#include "CBaseFilter.h"

CBasePin::CBasePin(const char*, CBaseFilter* filter, CCritSec* lock, HRESULT*, const char16_t* name,
                   PIN_DIRECTION direction)
    : filter_(filter), lock_(lock), name_(name ? name : u""), direction_(direction) {}

CBasePin::~CBasePin() {
    if (connected_) connected_->Release();
}

ULONG CBasePin::AddRef() { return filter_->AddRef(); }

ULONG CBasePin::Release() { return filter_->Release(); }

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPin) {
        *out = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

bool CBasePin::IsStopped() { return filter_->IsStopped(); }

HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (!receivePin) return E_POINTER;
    CAutoLock guard(*lock_);
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    // A type whose major type is GUID_NULL is treated as no type given, so the pin proposes its
    // own. A usable type is the only one tried.
    if (type && !(type->majortype == GUID_NULL)) {
        CMediaType wanted(*type);
        hr = AttemptConnection(receivePin, &wanted);
    } else {
        // Stays the result if GetMediaType offers nothing; otherwise the last attempt's failure
        // replaces it. If types 0 and 1 are refused and type 2 is taken, the loop ends at 2 with
        // success.
        hr = VFW_E_NO_ACCEPTABLE_TYPES;
        CMediaType proposed;
        for (int i = 0; GetMediaType(i, &proposed) == S_OK; ++i) {
            hr = AttemptConnection(receivePin, &proposed);
            if (SUCCEEDED(hr)) break;
            // Starts the next proposal from an empty type, so no field of the refused one is left
            // in it.
            proposed = CMediaType();
        }
    }
    if (FAILED(hr)) BreakConnect();
    return hr;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    HRESULT hr = CheckMediaType(type);
    // Only S_OK accepts a type. S_FALSE is a success code by its sign, so it is turned into an
    // error here, or the caller would take the refusal for a connection.
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    // Set before the receiver is asked, so the overrides called from here on find the connection
    // in place.
    connected_ = receivePin;
    connected_->AddRef();
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) hr = receivePin->ReceiveConnection(this, type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr)) return S_OK;
        // The receiver has already connected by now. Left so, it would answer the next type with
        // VFW_E_ALREADY_CONNECTED.
        receivePin->Disconnect();
    }
    // BreakConnect is left to Connect, since the next type still needs what CheckConnect obtained.
    connected_->Release();
    connected_ = nullptr;
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// The receiving half of AttemptConnection. It checks the caller's type itself and holds a
// reference on the connector only if everything succeeds.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return E_POINTER;
    CAutoLock guard(*lock_);
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType offered(*type);
    hr = CheckMediaType(&offered);
    if (hr != S_OK) {
        BreakConnect();
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    connected_ = connector;
    connected_->AddRef();
    hr = SetMediaType(&offered);
    if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
    if (FAILED(hr)) {
        connected_->Release();
        connected_ = nullptr;
        BreakConnect();
    }
    return hr;
}

HRESULT CBasePin::Disconnect() {
    CAutoLock guard(*lock_);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    if (!connected_) return S_FALSE;
    // Runs while connected_ is still set, so an override can reach the other pin. Only this side
    // is undone; the other pin needs its own Disconnect.
    HRESULT hr = BreakConnect();
    if (FAILED(hr)) return hr;
    connected_->Release();
    connected_ = nullptr;
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    CAutoLock guard(*lock_);
    *pin = connected_;
    if (!connected_) return VFW_E_NOT_CONNECTED;
    connected_->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    CAutoLock guard(*lock_);
    if (!connected_) {
        *type = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &mt_);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = filter_;
    // The caller owns this reference and must release pFilter.
    filter_->AddRef();
    info->dir = direction_;
    ZdsCopyName(info->achName, 128, name_);
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    // Room for the terminating null is included: a two-character name takes three WCHARs. The
    // caller frees the block with CoTaskMemFree.
    size_t bytes = (name_.size() + 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    std::memcpy(*id, name_.c_str(), bytes);
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    CMediaType offered(*type);
    HRESULT hr = CheckMediaType(&offered);
    // Errors from the check are folded into S_FALSE as well, so the caller learns just yes or no.
    return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes**) { return E_NOTIMPL; }

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    segmentStart_ = start;
    segmentStop_ = stop;
    rate_ = rate;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
    mt_ = *type;
    return S_OK;
}

// By default no type is proposed, so Connect without a usable type fails unless a subclass
// overrides this.
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION other;
    HRESULT hr = pin->QueryDirection(&other);
    if (FAILED(hr)) return hr;
    // A connection needs one input and one output, so equal directions are refused.
    return other == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::BreakConnect() { return S_OK; }
