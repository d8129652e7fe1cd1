/*
 * Runs one asynchronous bind and hands its bytes to ZxDownloads block by block. download() creates
 * the callback, lists it and starts the bind; from then on the binding's notices drive it: the
 * first data opens the scene's stream, later blocks are written at a running offset, and the stop
 * reports the result. Once mAborted is set it stays set: no more data is taken and OnStopBinding
 * reports nothing. mListed follows whether the downloads can still reach this object, whose
 * lifetime is its reference count.
 */
#include "ZxBindStatusCallback.h"

#include <cstring>
#include <vector>

#include "ZcText.h"
#include "ZpLog.h"
#include "ZpStreamReceiver.h"
#include "ZsWin32.h"
#include "ZxAxUzpModule.h"
#include "ZxControlParts.h"

namespace {
constexpr int kMimeBuffer = 256;
}

ZxBindStatusCallback::ZxBindStatusCallback(ZxDownloads& downloads, const ZpHostStreamRecord& record,
                                           ZxFetchKind kind)
    : mLibraryLock(zxControlModule()), mDownloads(downloads), mRecord(record), mKind(kind) {}

ZxBindStatusCallback::~ZxBindStatusCallback() {
    if (mListed) mDownloads.remove(this);
    if (mStream) mStream->Release();
    if (mBinding) mBinding->Release();
}

// The callback starts with one reference, held by this function to its end. The URL moniker finds
// the callback through the bind context, while a bind host is given it as an argument.
HRESULT ZxBindStatusCallback::download(ZxDownloads& downloads, const std::string& url,
                                       const ZpHostStreamRecord& record, ZxFetchKind kind, IOleClientSite* site,
                                       bool relative) {
    auto* callback = new ZxBindStatusCallback(downloads, record, kind);
    std::u16string wide = ZcText::widen(url.c_str());
    IBindHost* bindHost = nullptr;
    IServiceProvider* services = nullptr;
    if (site && SUCCEEDED(site->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))) &&
        services) {
        services->QueryService(SID_IBindHost, IID_IBindHost, reinterpret_cast<void**>(&bindHost));
        services->Release();
    }
    IBindCtx* context = nullptr;
    IMoniker* moniker = nullptr;
    HRESULT hr = CreateBindCtx(0, &context);
    if (SUCCEEDED(hr)) hr = RegisterBindStatusCallback(context, callback, nullptr, 0);
    if (SUCCEEDED(hr)) {
        // A relative url needs the site's bind host to resolve it; without one the start fails
        // with E_NOINTERFACE, which the caller reports. An absolute url needs no host, but is
        // still bound through one if the site has it.
        if (bindHost && relative)
            hr = bindHost->CreateMoniker(const_cast<LPOLESTR>(wide.c_str()), context, &moniker, 0);
        else if (relative)
            hr = E_NOINTERFACE;
        else
            hr = CreateURLMoniker(nullptr, wide.c_str(), &moniker);
    }
    if (SUCCEEDED(hr)) {
        IStream* stream = nullptr;
        // Listed before the binding starts: a scene that goes meanwhile must reach it.
        downloads.add(callback);
        callback->mListed = true;
        if (bindHost)
            hr = bindHost->MonikerBindToStorage(moniker, context, callback, IID_IStream,
                                                reinterpret_cast<void**>(&stream));
        else
            hr = moniker->BindToStorage(context, nullptr, IID_IStream, reinterpret_cast<void**>(&stream));
        // The data comes through OnDataAvailable, so a stream returned here is not kept.
        if (stream) stream->Release();
        if (FAILED(hr)) {
            downloads.remove(callback);
            callback->mListed = false;
        }
    }
    if (context) {
        RevokeBindStatusCallback(context, callback);
        context->Release();
    }
    if (moniker) moniker->Release();
    if (bindHost) bindHost->Release();
    // If the bind did not start, or is already over, this can be the last reference and destroy
    // the callback.
    callback->Release();
    return hr;
}

HRESULT ZxBindStatusCallback::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IBindStatusCallback) {
        *out = static_cast<IBindStatusCallback*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG ZxBindStatusCallback::AddRef() { return ++mRefs; }

ULONG ZxBindStatusCallback::Release() {
    // The count is kept in a local because no member may be read after the delete.
    ULONG left = --mRefs;
    if (left == 0) delete this;
    return left;
}

HRESULT ZxBindStatusCallback::GetPriority(LONG* priority) {
    if (!priority) return E_POINTER;
    *priority = 0;
    return S_OK;
}

HRESULT ZxBindStatusCallback::GetBindInfo(DWORD* flags, BINDINFO* info) {
    if (!flags || !info) return E_POINTER;
    *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_GETNEWESTVERSION;
    // A failure is told once, by the downloads with the node that asked for it (a link's for
    // its whole url list), with the reason the stop gives.
    *flags |= BINDF_SILENTOPERATION;
    // The caller's cbSize is saved across the memset; a size of 0 is replaced by that of the full
    // structure.
    ULONG size = info->cbSize;
    std::memset(info, 0, sizeof(BINDINFO));
    info->cbSize = size ? size : sizeof(BINDINFO);
    info->dwBindVerb = BINDVERB_GET;
    return S_OK;
}

HRESULT ZxBindStatusCallback::OnStartBinding(DWORD, IBinding* binding) {
    ZpLog::postTrace("CBindStatusCallback2::OnStartBinding");
    mDataSeen = false;
    if (binding) {
        // Taken before the old one is released, so that being given the same binding twice cannot
        // destroy it.
        binding->AddRef();
        if (mBinding) mBinding->Release();
        mBinding = binding;
    }
    return S_OK;
}

HRESULT ZxBindStatusCallback::OnDataAvailable(DWORD flags, DWORD, FORMATETC* format, STGMEDIUM* medium) {
    // Tested before mDownloads is touched: its destructor aborts the listed downloads, and a late
    // notice may outlive it.
    if (mAborted) return E_ABORT;
    ZpStreamReceiver* scene = mDownloads.parts().sceneStreams();
    if (!scene) {
        abort();
        return E_ABORT;
    }
    if (!mDataSeen) {
        char mime[kMimeBuffer] = {};
        if (format && format->cfFormat) GetClipboardFormatNameA(format->cfFormat, mime, kMimeBuffer);
        if (mDownloads.openStream(mime, mRecord, mKind) != ZxDownloads::Opened::Taken) {
            // The scene took no request for it (or a link ended here): nothing more is read.
            mAborted = true;
            if (mBinding) mBinding->Abort();
            return E_ABORT;
        }
    }
    mDataSeen = true;
    if ((flags & BSCF_FIRSTDATANOTIFICATION) && !mStream && medium && medium->tymed == TYMED_ISTREAM &&
        medium->pstm) {
        mStream = medium->pstm;
        mStream->AddRef();
    }
    // What the stream holds is read whole: the announced size is a 32-bit count, which a
    // download over 4 GiB outgrows.
    if (mStream) {
        // One byte more than is read at a time, for the zero put after each block.
        std::vector<char> buffer(size_t(ZxDownloads::kLocalBlock) + 1);
        for (;;) {
            ULONG read = 0;
            HRESULT hr = mStream->Read(buffer.data(), ULONG(ZxDownloads::kLocalBlock), &read);
            // E_PENDING is a failed HRESULT too: the loop ends, and the next notice reads on from
            // the same stream. With reads of 1000 and 500 bytes, the blocks go to offsets 0 and
            // 1000 and mTotal stands at 1500.
            if (FAILED(hr) || read == 0) break;
            buffer[read] = 0;
            if (!mDownloads.writeBlocks(mRecord, mTotal, buffer.data(), read, mKind)) {
                fail();
                return E_ABORT;
            }
            mTotal += read;
            if (hr != S_OK) break;
        }
    }
    if ((flags & BSCF_LASTDATANOTIFICATION) && mStream) {
        mStream->Release();
        mStream = nullptr;
    }
    return S_OK;
}

HRESULT ZxBindStatusCallback::OnStopBinding(HRESULT result, LPCWSTR error) {
    if (result == E_ABORT || mAborted) {
        finished();
        return E_ABORT;
    }
    ZpLog::postTrace("CBindStatusCallback2::OnStopBinding");
    // Success without any data still counts as failed, since mDataSeen is false. A null error text
    // becomes an empty reason.
    mDownloads.stopBinding(result, mRecord, mDataSeen, mKind, error ? ZcText::narrow(error) : std::string());
    finished();
    return S_OK;
}

// Called by sceneGone() for each listed download. The scene is told nothing, as it is going or
// gone.
void ZxBindStatusCallback::abort() {
    mAborted = true;
    if (mListed) {
        mListed = false;
        mDownloads.remove(this);
    }
    if (mBinding) mBinding->Abort();
}

void ZxBindStatusCallback::fail() {
    // The scene stopped taking data: the download ends failed now, nothing more is read.
    mAborted = true;
    // An empty reason posts no warning here. mAborted, set above, keeps the later OnStopBinding
    // from ending the same request twice.
    mDownloads.stopBinding(E_ABORT, mRecord, true, mKind);
    if (mBinding) mBinding->Abort();
}

// Each member is cleared as it is let go, so the destructor does not release or unlist it again.
void ZxBindStatusCallback::finished() {
    if (mListed) {
        mListed = false;
        mDownloads.remove(this);
    }
    if (mBinding) {
        mBinding->Release();
        mBinding = nullptr;
    }
    if (mStream) {
        mStream->Release();
        mStream = nullptr;
    }
}
