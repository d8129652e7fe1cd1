/*
 * Delivers samples and stream notices to the connected input pin. CheckConnect obtains that pin's
 * IMemInputPin, and CompleteConnect then settles on an allocator both sides accept. Active commits
 * the allocator when the filter leaves the stopped state, buffers are drawn from it while
 * streaming, and Inactive decommits it. BreakConnect drops both interfaces, and without them the
 * delivery calls answer with an error.
 */
#include "CBaseOutputPin.h"

#include <new>

#include "CMemAllocator.h"

CBaseOutputPin::CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                               const char16_t* name)
    : CBasePin(objectName, filter, lock, result, name, PINDIR_OUTPUT) {}

// A virtual call made from a destructor doesn't reach a subclass, so this runs BreakConnect as
// defined here.
CBaseOutputPin::~CBaseOutputPin() { BreakConnect(); }

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) return hr;
    void* input = nullptr;
    hr = pin->QueryInterface(IID_IMemInputPin, &input);
    if (FAILED(hr)) return E_NOINTERFACE;
    // A second check without a BreakConnect in between would otherwise leak the interface got by
    // the first. The reference from QueryInterface is kept until BreakConnect.
    if (input_) input_->Release();
    input_ = static_cast<IMemInputPin*>(input);
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) { return DecideAllocator(input_, &allocator_); }

// Tries the receiver's allocator first and falls back to one made here if it can't be had, can't
// be sized or is refused. On success the caller owns one reference; on failure the result is null.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    *allocator = nullptr;
    ALLOCATOR_PROPERTIES request{};
    // The answer is ignored because stating requirements is optional: CBaseInputPin returns
    // E_NOTIMPL. The request then stays zeroed, and DecideBufferSize fills in what the samples
    // need.
    pin->GetAllocatorRequirements(&request);
    HRESULT hr = pin->GetAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &request);
        if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
        if (SUCCEEDED(hr)) return S_OK;
        (*allocator)->Release();
        *allocator = nullptr;
    }
    auto* own = new (std::nothrow) CMemAllocator();
    if (!own) return E_OUTOFMEMORY;
    own->AddRef();
    hr = DecideBufferSize(own, &request);
    // The receiver must accept this allocator too, as its samples will come from there.
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(own, FALSE);
    if (FAILED(hr)) {
        own->Release();
        return hr;
    }
    *allocator = own;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (allocator_) {
        allocator_->Decommit();
        allocator_->Release();
        allocator_ = nullptr;
    }
    if (input_) {
        input_->Release();
        input_ = nullptr;
    }
    return S_OK;
}

// The filter calls this for a connected pin when leaving the stopped state; a failure here makes
// the filter's Pause fail.
HRESULT CBaseOutputPin::Active() { return allocator_ ? allocator_->Commit() : VFW_E_NO_ALLOCATOR; }

HRESULT CBaseOutputPin::Inactive() { return allocator_ ? allocator_->Decommit() : VFW_E_NO_ALLOCATOR; }

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          DWORD flags) {
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    return allocator_->GetBuffer(sample, start, end, flags);
}

// Gives back the receiver's own answer, so a caller sees S_FALSE while a CBaseInputPin is flushing
// and can stop sending.
HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    return input_ ? input_->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    return connected_ ? connected_->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() { return connected_ ? connected_->BeginFlush() : VFW_E_NOT_CONNECTED; }

HRESULT CBaseOutputPin::DeliverEndFlush() { return connected_ ? connected_->EndFlush() : VFW_E_NOT_CONNECTED; }

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return connected_ ? connected_->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}
