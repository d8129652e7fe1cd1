/*
 * Hands out a fixed pool of reusable media samples. Commit builds the pool from the properties set
 * before, GetBuffer lends a sample or waits for one, and a sample whose count falls to 0 goes back
 * through ReleaseBuffer instead of being deleted. Each lent sample holds a reference on the
 * allocator, so the pool outlives its users. The mutex guards the properties, the committed flag
 * and the lists, and the condition variable wakes waiters on a return or a Decommit.
 */
#include "CMemAllocator.h"

#include <new>

// The sample owns neither pointer: the allocator frees the buffer, and is referenced only while
// the sample is out.
CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, long size)
    : allocator_(allocator), buffer_(buffer), size_(size) {}

CMediaSample::~CMediaSample() { DeleteMediaType(type_); }

HRESULT CMediaSample::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMediaSample) {
        *out = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return ++refs_; }

ULONG CMediaSample::Release() {
    ULONG left = --refs_;
    // Nothing of the sample may be touched after this call, as returning the last one can delete
    // the allocator and its samples; that is why the count was copied.
    if (left == 0) allocator_->ReleaseBuffer(this);
    return left;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = buffer_;
    return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (!timeValid_) return VFW_E_SAMPLE_TIME_NOT_SET;
    if (start) *start = start_;
    // Without a stop time the end is one unit after the start: a start of 500 gives 501.
    if (end) *end = stopValid_ ? end_ : start_ + 1;
    return stopValid_ ? S_OK : VFW_S_NO_MORE_ITEMS;
}

// A null start makes both times invalid, even if an end is given.
HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    timeValid_ = start != nullptr;
    stopValid_ = start && end;
    if (start) start_ = *start;
    if (end) end_ = *end;
    return S_OK;
}

HRESULT CMediaSample::SetSyncPoint(BOOL sync) {
    sync_ = sync;
    return S_OK;
}

HRESULT CMediaSample::SetPreroll(BOOL preroll) {
    preroll_ = preroll;
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(long length) {
    // Lengths from 0 up to the buffer's size are accepted; a refused one leaves the old length in
    // place.
    if (length < 0 || length > size_) return VFW_E_INVALIDMEDIATYPE;
    actual_ = length;
    return S_OK;
}

// S_FALSE with a null type means the sample carries none. Otherwise the caller gets its own copy,
// to be freed with DeleteMediaType.
HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    if (!type_) return S_FALSE;
    *type = CreateMediaType(type_);
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
    DeleteMediaType(type_);
    type_ = type ? CreateMediaType(type) : nullptr;
    // Passing null clears the type and succeeds; only a failed copy is an error, and it leaves the
    // sample without a type.
    return !type || type_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity) {
    discontinuity_ = discontinuity;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
    if (!mediaTimeValid_) return VFW_E_MEDIA_TIME_NOT_SET;
    if (start) *start = mediaStart_;
    if (end) *end = mediaEnd_;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
    // Media times count only as a pair; if either is null, the sample has none.
    mediaTimeValid_ = start && end;
    if (mediaTimeValid_) {
        mediaStart_ = *start;
        mediaEnd_ = *end;
    }
    return S_OK;
}

// Removes what the previous user attached, so that old times, flags or types do not appear on new
// data. The buffer's bytes stay as they are.
void CMediaSample::Clear() {
    timeValid_ = stopValid_ = mediaTimeValid_ = false;
    sync_ = preroll_ = discontinuity_ = false;
    actual_ = 0;
    DeleteMediaType(type_);
    type_ = nullptr;
}

CMemAllocator::CMemAllocator() = default;

CMemAllocator::~CMemAllocator() { freeSamples(); }

HRESULT CMemAllocator::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMemAllocator) {
        *out = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CMemAllocator::AddRef() { return ++refs_; }

ULONG CMemAllocator::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_);
    // The properties may change only while decommitted and with every sample back in the pool.
    if (committed_ || free_.size() != all_.size()) return VFW_E_WRONG_STATE;
    if (request->cBuffers < 1 || request->cbBuffer < 1 || request->cBuffers > 64) return E_INVALIDARG;
    props_ = *request;
    // Alignment and prefix are fixed whatever was requested, and actual tells the caller so.
    props_.cbAlign = 1;
    props_.cbPrefix = 0;
    propsSet_ = true;
    *actual = props_;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_);
    *props = props_;
    return S_OK;
}

HRESULT CMemAllocator::Commit() {
    std::lock_guard<std::mutex> guard(m_);
    if (!propsSet_) return VFW_E_SIZENOTSET;
    if (committed_) return S_OK;
    // All samples share one size, so the first speaks for the pool. Going from 4 buffers of 1000
    // bytes to 4 of 2000 rebuilds it, while committing again with equal properties reuses it.
    bool sizesChanged = !all_.empty() && all_.front()->GetSize() != props_.cbBuffer;
    if (sizesChanged || all_.size() != static_cast<size_t>(props_.cBuffers)) {
        if (free_.size() != all_.size()) return VFW_E_WRONG_STATE;
        freeSamples();
        for (long i = 0; i < props_.cBuffers; ++i) {
            auto* buffer = new (std::nothrow) BYTE[props_.cbBuffer];
            auto* sample = buffer ? new (std::nothrow) CMediaSample(this, buffer, props_.cbBuffer) : nullptr;
            if (!sample) {
                // This buffer is not yet in buffers_, so freeSamples would miss it.
                delete[] buffer;
                freeSamples();
                return E_OUTOFMEMORY;
            }
            buffers_.push_back(buffer);
            all_.push_back(sample);
            free_.push_back(sample);
        }
    }
    committed_ = true;
    return S_OK;
}

// Frees no memory: lent samples stay valid and come back later. The wake-up lets threads waiting
// in GetBuffer return VFW_E_NOT_COMMITTED.
HRESULT CMemAllocator::Decommit() {
    std::lock_guard<std::mutex> guard(m_);
    committed_ = false;
    cv_.notify_all();
    return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    std::unique_lock<std::mutex> guard(m_);
    // Waits without a time limit; the times and flags passed in are not used.
    cv_.wait(guard, [&] { return !committed_ || !free_.empty(); });
    // Tested before taking a sample, because after a Decommit none may be lent even if some are
    // free.
    if (!committed_) return VFW_E_NOT_COMMITTED;
    // The sample returned last is lent first.
    CMediaSample* taken = free_.back();
    free_.pop_back();
    taken->Clear();
    taken->AddRef();
    ++refs_;  // the sample keeps its pool alive while it is out
    *sample = taken;
    return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
    {
        std::lock_guard<std::mutex> guard(m_);
        free_.push_back(static_cast<CMediaSample*>(sample));
        cv_.notify_all();
    }
    // Drops the reference GetBuffer took. It must come after the lock's scope, since it can delete
    // the allocator together with the mutex.
    Release();
    return S_OK;
}

// Requires that no sample is out. Callers hold the mutex, except the destructor, which runs when
// no references remain.
void CMemAllocator::freeSamples() {
    for (CMediaSample* sample : all_) delete sample;
    for (BYTE* buffer : buffers_) delete[] buffer;
    all_.clear();
    free_.clear();
    buffers_.clear();
}
