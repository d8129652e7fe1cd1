/*
 * Hands a transfer's received bytes to a COM caller as a forward-only stream. Read takes what is
 * waiting without blocking for more, and restarts a paused download once it has made room. The
 * stream shares ownership of the transfer, so it may outlive the binding that made it.
 */
#include "ZuBindStream.h"

#include "ZuTransfer.h"
#include "ZuTransferWorker.h"

ZuBindStream::ZuBindStream(std::shared_ptr<ZuTransfer> transfer) : mTransfer(std::move(transfer)) {}

HRESULT ZuBindStream::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
        *out = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG ZuBindStream::AddRef() { return ++mRefs; }

ULONG ZuBindStream::Release() {
    ULONG left = --mRefs;
    if (left == 0) delete this;
    return left;
}

HRESULT ZuBindStream::Read(void* data, ULONG size, ULONG* read) {
    if (read) *read = 0;
    if (!data && size) return E_POINTER;
    bool resume = false;
    size_t n = mTransfer->read(static_cast<char*>(data), size, resume);
    // The transfer has already cleared its paused flag and will not ask again, so without this
    // call the download would stay stopped.
    if (resume) ZuTransferWorker::instance().resume(mTransfer);
    if (read) *read = ULONG(n);
    if (n > 0) return S_OK;
    return mTransfer->snapshot().ended ? S_FALSE : E_PENDING;
}
