/*
 * Presents a URL as a COM moniker and starts its download when it is bound to storage. Binding
 * takes the status callback from the bind context, checks the scheme, and joins a ZuTransfer and a
 * ZuBinding before handing the transfer to the worker thread. A URL that is refused fails in the
 * call itself; what goes wrong later is reported through the transfer. The identity methods rest
 * on the URL text alone.
 */
#include "ZuUrlMoniker.h"

#include <cstring>
#include <functional>
#include <memory>

#include "ZcText.h"
#include "ZpLog.h"
#include "ZsWin32.h"
#include "ZuBinding.h"
#include "ZuTransfer.h"
#include "ZuTransferWorker.h"
#include "ZuUrl.h"

namespace {
// Our own class identifier for URL monikers.
constexpr CLSID kClsidUrlMoniker{0x5B0E7C32, 0x9A4D, 0x4F2E, {0x8B, 0x61, 0x2D, 0x7A, 0x10, 0x93, 0xC4, 0x5E}};
constexpr DWORD kMonikerKindUrl = 6;
}  // namespace

ZuUrlMoniker::ZuUrlMoniker(std::string url) : mUrl(std::move(url)) {}

HRESULT ZuUrlMoniker::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IPersistStream || iid == IID_IMoniker) {
        *out = static_cast<IMoniker*>(this);
        // The pointer handed out carries a reference that the caller must release.
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG ZuUrlMoniker::AddRef() { return ++mRefs; }

ULONG ZuUrlMoniker::Release() {
    // The count is copied first, since mRefs is gone after the delete.
    ULONG left = --mRefs;
    if (left == 0) delete this;
    return left;
}

HRESULT ZuUrlMoniker::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = kClsidUrlMoniker;
    return S_OK;
}

HRESULT ZuUrlMoniker::IsEqual(IMoniker* other) {
    if (!other) return S_FALSE;
    CLSID clsid{};
    // The class identifier has to match before the cast below, as another kind of moniker has no
    // mUrl.
    if (other->GetClassID(&clsid) != S_OK || clsid != kClsidUrlMoniker) return S_FALSE;
    // Compared as text: URLs that differ only in case or in escapes are not equal.
    return static_cast<ZuUrlMoniker*>(other)->mUrl == mUrl ? S_OK : S_FALSE;
}

// Monikers that IsEqual calls equal get the same value. std::hash may differ from one program run
// to another, so the value should not be stored.
HRESULT ZuUrlMoniker::Hash(DWORD* hash) {
    if (!hash) return E_POINTER;
    *hash = DWORD(std::hash<std::string>()(mUrl));
    return S_OK;
}

HRESULT ZuUrlMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) {
    if (!name) return E_POINTER;
    std::u16string wide = ZcText::widen(mUrl.c_str());
    // The caller frees the name with CoTaskMemFree; the extra character is the closing zero.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    *name = copy;
    return S_OK;
}

HRESULT ZuUrlMoniker::IsSystemMoniker(DWORD* kind) {
    if (!kind) return E_POINTER;
    *kind = kMonikerKindUrl;
    return S_OK;
}

// Returns before any data has arrived, with out left null and MK_S_ASYNCHRONOUS as the result.
// Without libcurl an http URL is still accepted here, and its failure comes from the worker.
HRESULT ZuUrlMoniker::BindToStorage(IBindCtx* context, IMoniker*, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!context) return E_INVALIDARG;
    if (iid != IID_IStream && iid != IID_ISequentialStream && iid != IID_IUnknown) return E_NOINTERFACE;

    IUnknown* held = nullptr;
    IBindStatusCallback* callback = nullptr;
    if (FAILED(context->GetObjectParam(const_cast<LPOLESTR>(kCallbackKey), &held)) || !held) return E_INVALIDARG;
    HRESULT hr = held->QueryInterface(IID_IBindStatusCallback, reinterpret_cast<void**>(&callback));
    // The callback now has a reference of its own, which each return below must release.
    held->Release();
    if (FAILED(hr) || !callback) return E_INVALIDARG;

    // Every binding here runs asynchronously into a stream, whatever flags are asked.
    BINDINFO info{};
    // The structure is zeroed and its size set first, so strings the callback does not fill in
    // stay null and are not freed.
    info.cbSize = sizeof(BINDINFO);
    DWORD flags = 0;
    callback->GetBindInfo(&flags, &info);
    if (info.szExtraInfo) CoTaskMemFree(info.szExtraInfo);
    if (info.szCustomVerb) CoTaskMemFree(info.szCustomVerb);

    std::string scheme = ZuUrl::scheme(mUrl);
    ZuTransfer::Kind kind = ZuTransfer::Kind::Http;
    std::string path;
    if (scheme == "file") {
        kind = ZuTransfer::Kind::File;
        if (!ZuUrl::filePath(mUrl, path)) {
            ZpLog::postError(0xc0000071u, "Download of '%s' refused: not a local file URL", mUrl.c_str());
            callback->Release();
            return INET_E_INVALID_URL;
        }
    } else if (scheme != "http" && scheme != "https") {
        ZpLog::postError(0xc0000071u, "Download of '%s' refused: only http, https and file URLs are fetched",
                         mUrl.c_str());
        callback->Release();
        return INET_E_UNKNOWN_PROTOCOL;
    }
    // The notifications come through this thread's queue: make sure it has one.
    MSG msg;
    // PM_NOREMOVE leaves a waiting message for the thread's own loop.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    auto transfer = std::make_shared<ZuTransfer>(kind, mUrl, path, GetCurrentThreadId(),
                                                 (flags & BINDF_SILENTOPERATION) != 0);
    auto* binding = new ZuBinding(callback, transfer);
    callback->Release();
    // Attached before start, so the binding is in place before the worker can produce anything to
    // deliver.
    transfer->attach(binding);
    ZuTransferWorker::instance().start(transfer);
    // Gives up the creator's reference; binding must not be used after this line.
    binding->Release();
    return MK_S_ASYNCHRONOUS;
}
