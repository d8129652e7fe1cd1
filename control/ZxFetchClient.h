#pragma once
// The control's client of the page's fetch server. The server may call from any thread:
// each block is copied and posted to the control window, where it reaches the scene in
// order; a block that does not continue the bytes delivered so far fails the download.
// The server may keep the client and call it after the download ended or the control went:
// from then on the client is cut off from the control's downloads and turns calls away.
#include <atomic>
#include <mutex>
#include <string>

#include "ZcModule.h"
#include "ZpHostStreamRecord.h"
#include "ZxDownloads.h"
#include "AXHVPLib.h"

class ZxFetchClient final : public IUZPFetchClient, public ZxDownload {
public:
    // Hands the download to the server; false when the server did not take it.
    static bool download(ZxDownloads& downloads, IUZPFetchServer* server, const std::string& url,
                         const ZpHostStreamRecord& record, ZxFetchKind kind, bool relative);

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
    ZxFetchClient(ZxDownloads& downloads, const ZpHostStreamRecord& record, ZxFetchKind kind);
    ~ZxFetchClient() override;
    bool post(Block* block);
    static void run(void* context);
    static void drop(void* context);
    // Window thread.
    void take(Block& block);
    void fail(const char* why);
    // Window thread: leaves the control's downloads; nothing reaches them afterwards.
    void finished();

    // The server may call until it lets go of its last reference: the library stays until then.
    ZcModuleLock mLibraryLock;
    std::atomic<ULONG> mRefs{0};
    // Null once finished. Set to null on the window thread only, under the lock, which the
    // server's calls hold while they use the downloads.
    std::mutex mDownloadsLock;
    ZxDownloads* mDownloads;
    ZpHostStreamRecord mRecord;
    const ZxFetchKind mKind;
    std::atomic<bool> mAborted{false};
    // Window thread only.
    bool mStreamOpened = false;
    uint64_t mDelivered = 0;
    bool mStopped = false;
    bool mListed = false;
};
