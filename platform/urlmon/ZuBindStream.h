#pragma once
// The stream a binding's data is read from: the bytes received and not yet read. Reading
// lets a paused transfer go on.
#include <atomic>
#include <memory>

#include "ZuUrlmon.h"

class ZuTransfer;

class ZuBindStream final : public IStream {
public:
    explicit ZuBindStream(std::shared_ptr<ZuTransfer> transfer);
    ZuBindStream(const ZuBindStream&) = delete;
    ZuBindStream& operator=(const ZuBindStream&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // S_OK with the bytes waiting (up to size); with none: S_FALSE at the end of the
    // download, E_PENDING before it.
    HRESULT Read(void* data, ULONG size, ULONG* read) override;
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    ~ZuBindStream() = default;

    std::atomic<ULONG> mRefs{1};
    std::shared_ptr<ZuTransfer> mTransfer;
};
