#pragma once
// The moniker CreateURLMoniker makes: a URL that binds to a stream of its data.
#include <atomic>
#include <string>

#include "ZuUrlmon.h"

class ZuUrlMoniker final : public IMoniker {
public:
    // The key under which RegisterBindStatusCallback keeps a binding's callback.
    static constexpr const char16_t* kCallbackKey = u"ZuBindStatusCallback";

    explicit ZuUrlMoniker(std::string url);
    ZuUrlMoniker(const ZuUrlMoniker&) = delete;
    ZuUrlMoniker& operator=(const ZuUrlMoniker&) = delete;

    const std::string& url() const { return mUrl; }

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID, void**) override { return E_NOTIMPL; }
    // Asynchronous only: MK_S_ASYNCHRONOUS with no stream at once; the callback registered
    // in the context gets the stream with its data notifications. A URL that cannot be
    // fetched fails here and nothing is notified.
    HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** out) override;
    HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override { return E_NOTIMPL; }
    HRESULT ComposeWith(IMoniker*, BOOL, IMoniker**) override { return E_NOTIMPL; }
    HRESULT Enum(BOOL, IEnumMoniker**) override { return E_NOTIMPL; }
    HRESULT IsEqual(IMoniker* other) override;
    HRESULT Hash(DWORD* hash) override;
    HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
    HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
    HRESULT Inverse(IMoniker**) override { return E_NOTIMPL; }
    HRESULT CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) override;
    HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT IsSystemMoniker(DWORD* kind) override;

private:
    ~ZuUrlMoniker() = default;

    std::atomic<ULONG> mRefs{1};
    const std::string mUrl;
};
