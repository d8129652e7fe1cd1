/*
 * Takes pushed samples for a filter, checking only whether they may be accepted now; a subclass
 * does the work on them. The allocator is either made here when the output pin asks for one, or
 * replaced by the one that pin announces through NotifyAllocator. Whichever is held carries one
 * reference, dropped when the connection breaks or the pin is destroyed.
 */
#include "CBaseInputPin.h"

#include <new>

#include "CBaseFilter.h"
#include "CMemAllocator.h"

CBaseInputPin::CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                             const char16_t* name)
    : CBasePin(objectName, filter, lock, result, name, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
    if (allocator_) allocator_->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IMemInputPin) {
        *out = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    return CBasePin::NonDelegatingQueryInterface(iid, out);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    CAutoLock guard(*lock_);
    // Made on the first request and kept, so later requests get the same allocator. The pin and
    // the caller each hold a reference of their own.
    if (!allocator_) {
        auto* made = new (std::nothrow) CMemAllocator();
        if (!made) return *allocator = nullptr, E_OUTOFMEMORY;
        made->AddRef();
        allocator_ = made;
    }
    allocator_->AddRef();
    *allocator = allocator_;
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    if (!allocator) return E_POINTER;
    CAutoLock guard(*lock_);
    // Referenced before the old one is released, because the output pin often announces the very
    // allocator it got from GetAllocator.
    allocator->AddRef();
    if (allocator_) allocator_->Release();
    allocator_ = allocator;
    readOnly_ = readOnly;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    // Flushing is tested before the state, so a pin that is both flushing and stopped answers
    // S_FALSE.
    if (flushing_) return S_FALSE;
    if (filter_->IsStopped()) return VFW_E_WRONG_STATE;
    return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
    if (!samples || !processed) return E_POINTER;
    *processed = 0;
    // Stops at the first answer other than S_OK and returns it. If the third of five samples gets
    // S_FALSE, processed is 2 and S_FALSE comes back.
    HRESULT hr = S_OK;
    while (*processed < count && (hr = Receive(samples[*processed])) == S_OK) ++*processed;
    return hr;
}

HRESULT CBaseInputPin::BeginFlush() {
    flushing_ = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
    flushing_ = false;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    if (allocator_) {
        allocator_->Decommit();
        allocator_->Release();
        allocator_ = nullptr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    // Stopping ends a flush that is still open, so the next start doesn't begin by refusing
    // samples.
    flushing_ = false;
    if (allocator_) allocator_->Decommit();
    return S_OK;
}
