#pragma once
// One URL binding as its caller sees it: the IBinding handed to OnStartBinding, the stream
// its data is read from, and the notifications, made in order on the thread that started
// it whenever that thread's loop dispatches the transfer's delivery.
#include <atomic>
#include <memory>

#include "ZuUrlmon.h"

class ZuTransfer;

class ZuBinding final : public IBinding {
public:
    // Holds callback until the binding stops, and itself until then.
    ZuBinding(IBindStatusCallback* callback, std::shared_ptr<ZuTransfer> transfer);
    ZuBinding(const ZuBinding&) = delete;
    ZuBinding& operator=(const ZuBinding&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Abort() override;
    HRESULT Suspend() override { return E_NOTIMPL; }
    HRESULT Resume() override { return E_NOTIMPL; }
    HRESULT SetPriority(LONG) override { return S_OK; }
    HRESULT GetPriority(LONG* priority) override;
    HRESULT GetBindResult(CLSID* protocol, DWORD* result, LPOLESTR* text, DWORD* reserved) override;

    // The binding's thread: makes the notifications that are due.
    void deliver();

private:
    ~ZuBinding();
    // One notification at most; true when another may be due.
    bool step();
    void stop(HRESULT result, const std::string& text);

    std::atomic<ULONG> mRefs{1};
    IBindStatusCallback* mCallback;
    std::shared_ptr<ZuTransfer> mTransfer;
    IStream* mStream = nullptr;
    bool mStarted = false;
    bool mFirstSent = false;
    bool mLastSent = false;
    bool mStopped = false;
    uint64_t mAnnounced = 0;
    bool mInDelivery = false;
    bool mAgain = false;
    HRESULT mResult = S_OK;
};
