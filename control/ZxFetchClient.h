#pragma once
// The control's client of the page's fetch server. The server may call from any thread:
// each block is copied and posted to the control window, where it reaches the scene in
// order; a block that does not continue the bytes delivered so far fails the download.
#include <atomic>
#include <string>

#include "ZcModule.h"
#include "ZpHostStreamRecord.h"
#include "ZxDownloads.h"
#include "AXHVPLib.h"

class ZxFetchClient final : public IUZPFetchClient, public ZxDownload {
public:
    // Hands the download to the server; false when the server did not take it.
    static bool download(ZxDownloads& downloads, IUZPFetchServer* server, const std::string& url,
                         const ZpHostStreamRecord& record, bool world, bool relative);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT OnStartBinding(HRESULT status) override;
    HRESULT OnDataAvailable(ULONG size, ULONG totalRead, BSTR mimeType, unsigned char* bytes,
                            IUnknown* dataCustom) override;
    HRESULT OnStopBinding(HRESULT result) override;

    void abort() override;

private:
    struct Block;
    ZxFetchClient(ZxDownloads& downloads, const ZpHostStreamRecord& record, bool world);
    ~ZxFetchClient() override;
    bool post(Block* block);
    static void run(void* context);
    static void drop(void* context);
    // Window thread.
    void take(Block& block);
    void fail(const char* why);
    void finished();

    // The server may call until it lets go of its last reference: the library stays until then.
    ZcModuleLock mLibraryLock;
    std::atomic<ULONG> mRefs{0};
    ZxDownloads& mDownloads;
    ZpHostStreamRecord mRecord;
    const bool mWorld;
    std::atomic<bool> mAborted{false};
    // Window thread only.
    bool mStreamOpened = false;
    uint64_t mDelivered = 0;
    bool mStopped = false;
    bool mListed = false;
};
