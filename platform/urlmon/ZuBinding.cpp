/*
 * Turns the state of a transfer into ordered notifications to one callback: start, data, stop.
 * deliver repeats step, which takes a fresh snapshot and makes at most one notification, until
 * nothing more is due. stop gives up the callback and the binding's reference to itself, so
 * afterwards only outside references keep the object. The progress flags have no lock, so
 * everything but the reference count relies on staying on the binding's thread.
 */
#include "ZuBinding.h"

#include <algorithm>

#include "ZcText.h"
#include "ZsWin32.h"
#include "ZuBindStream.h"
#include "ZuTransfer.h"
#include "ZuTransferWorker.h"

ZuBinding::ZuBinding(IBindStatusCallback* callback, std::shared_ptr<ZuTransfer> transfer)
    : mCallback(callback), mTransfer(std::move(transfer)) {
    mCallback->AddRef();
    // Kept alive by itself until the stop notification.
    AddRef();
}

ZuBinding::~ZuBinding() {
    // Comes first so that a delivery still in the queue finds no binding to call.
    mTransfer->detach();
    if (!mTransfer->snapshot().ended) ZuTransferWorker::instance().cancel(mTransfer);
    if (mStream) mStream->Release();
    if (mCallback) mCallback->Release();
}

HRESULT ZuBinding::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IBinding) {
        *out = static_cast<IBinding*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG ZuBinding::AddRef() { return ++mRefs; }

ULONG ZuBinding::Release() {
    ULONG left = --mRefs;
    if (left == 0) delete this;
    return left;
}

// Makes no notification itself: it marks the transfer and has the worker cancel it, and a later
// step reports E_ABORT through OnStopBinding.
HRESULT ZuBinding::Abort() {
    if (mStopped) return S_FALSE;
    mTransfer->abort();
    ZuTransferWorker::instance().cancel(mTransfer);
    return S_OK;
}

HRESULT ZuBinding::GetPriority(LONG* priority) {
    if (!priority) return E_POINTER;
    *priority = 0;
    return S_OK;
}

HRESULT ZuBinding::GetBindResult(CLSID* protocol, DWORD* result, LPOLESTR* text, DWORD*) {
    if (protocol) *protocol = GUID{};
    if (text) *text = nullptr;
    if (!result) return E_POINTER;
    // The result exists only once stop has stored it. stop does so before it calls OnStopBinding,
    // so the callback may already ask from there.
    if (!mStopped) return E_UNEXPECTED;
    *result = DWORD(mResult);
    return S_OK;
}

void ZuBinding::deliver() {
    // A callback that runs the loop brings the next delivery here again: it waits its turn.
    if (mInDelivery) {
        mAgain = true;
        return;
    }
    // step may end in stop, which drops the binding's own reference; without this one the flags
    // read after the loop could belong to a deleted object.
    AddRef();
    mInDelivery = true;
    do {
        mAgain = false;
        while (!mStopped && step()) {
        }
    } while (mAgain && !mStopped);
    mInDelivery = false;
    Release();
}

bool ZuBinding::step() {
    ZuTransfer::Snapshot now = mTransfer->snapshot();
    // Tested ahead of the data branch, so no more data is announced after an abort, even when the
    // download had already ended well.
    if (now.aborted) {
        stop(E_ABORT, now.errorText);
        return false;
    }
    if (!mStarted) {
        mStarted = true;
        mCallback->OnStartBinding(0, this);
        return true;
    }
    bool complete = now.ended && now.result == S_OK;
    if (!now.ended || complete) {
        // The second half sends the closing notification when no new bytes came with the end. An
        // empty download therefore still gets one call, flagged first, last and fully available
        // with size 0.
        if (now.received > mAnnounced || (complete && !mLastSent)) {
            if (!mStream) mStream = new ZuBindStream(mTransfer);
            DWORD flags = mFirstSent ? BSCF_INTERMEDIATEDATANOTIFICATION : BSCF_FIRSTDATANOTIFICATION;
            if (complete) flags = (mFirstSent ? 0 : BSCF_FIRSTDATANOTIFICATION) | BSCF_LASTDATANOTIFICATION |
                                  BSCF_DATAFULLYAVAILABLE;
            mFirstSent = true;
            // Sizes are running totals: 1000 bytes and then 500 more are announced as 1000 and
            // 1500.
            mAnnounced = now.received;
            if (complete) mLastSent = true;
            CLIPFORMAT format = 0;
            if (!now.mimeType.empty()) format = CLIPFORMAT(RegisterClipboardFormatA(now.mimeType.c_str()));
            FORMATETC formatEtc{format, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
            STGMEDIUM medium{};
            medium.tymed = TYMED_ISTREAM;
            medium.pstm = mStream;
            medium.pUnkForRelease = nullptr;
            // The announced size is a 32-bit count: past 4 GiB it stays at its largest, and
            // readers read what the stream holds.
            DWORD const announced = DWORD(std::min<uint64_t>(now.received, 0xffffffffu));
            mCallback->OnDataAvailable(flags, announced, &formatEtc, &medium);
            return true;
        }
    }
    if (now.ended) {
        stop(now.result, now.errorText);
        return false;
    }
    return false;
}

void ZuBinding::stop(HRESULT result, const std::string& text) {
    mStopped = true;
    mResult = result;
    IBindStatusCallback* callback = mCallback;
    // Cleared before the call, so the destructor does not release the callback a second time.
    mCallback = nullptr;
    std::u16string wide = ZcText::widen(text.c_str());
    callback->OnStopBinding(result, text.empty() ? nullptr : wide.c_str());
    callback->Release();
    mTransfer->detach();
    // The reference the binding held on itself while it ran.
    Release();
}
