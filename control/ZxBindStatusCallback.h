#pragma once
// The control's bind-status callback: one URL-moniker download into the scene.
#include <atomic>
#include <string>

#include "ZcModule.h"
#include "ZpHostStreamRecord.h"
#include "ZuUrlmon.h"
#include "ZxDownloads.h"

class ZxBindStatusCallback final : public IBindStatusCallback, public ZxDownload {
public:
    // Starts the download of url; the HRESULT of the start (MK_S_ASYNCHRONOUS or S_OK when
    // it runs). relative: url is resolved by the site's bind host.
    static HRESULT download(ZxDownloads& downloads, const std::string& url, const ZpHostStreamRecord& record,
                            ZxFetchKind kind, IOleClientSite* site, bool relative);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT OnStartBinding(DWORD reserved, IBinding* binding) override;
    HRESULT GetPriority(LONG* priority) override;
    HRESULT OnLowResource(DWORD) override { return S_OK; }
    HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
    HRESULT OnStopBinding(HRESULT result, LPCWSTR error) override;
    HRESULT GetBindInfo(DWORD* flags, BINDINFO* info) override;
    HRESULT OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    void abort() override;

private:
    ZxBindStatusCallback(ZxDownloads& downloads, const ZpHostStreamRecord& record, ZxFetchKind kind);
    ~ZxBindStatusCallback() override;
    void fail();
    void finished();

    // The library stays loaded until the binding's last notice has reached this object.
    ZcModuleLock mLibraryLock;
    std::atomic<ULONG> mRefs{1};
    ZxDownloads& mDownloads;
    ZpHostStreamRecord mRecord;
    const ZxFetchKind mKind;
    IBinding* mBinding = nullptr;
    IStream* mStream = nullptr;
    uint64_t mTotal = 0;
    bool mDataSeen = false;
    bool mAborted = false;
    bool mListed = false;
};
