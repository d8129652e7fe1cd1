#pragma once
// One error description: what CreateErrorInfo makes and a failing call leaves in its
// thread's slot for the caller (SetErrorInfo, GetErrorInfo).
#include <atomic>
#include <mutex>

#include "ZcDispatch.h"

class ZcErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
public:
    ZcErrorInfo() = default;
    // Leaves a new description, with the interface and the source when given, as the
    // calling thread's error information (SetErrorInfo).
    static void leave(const char* description, REFGUID guid = GUID_NULL, const char* source = nullptr);
    ZcErrorInfo(const ZcErrorInfo&) = delete;
    ZcErrorInfo& operator=(const ZcErrorInfo&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetGUID(GUID* guid) override;
    HRESULT GetSource(BSTR* source) override;
    HRESULT GetDescription(BSTR* description) override;
    HRESULT GetHelpFile(BSTR* helpFile) override;
    HRESULT GetHelpContext(DWORD* helpContext) override;

    HRESULT SetGUID(REFGUID guid) override;
    HRESULT SetSource(LPOLESTR source) override;
    HRESULT SetDescription(LPOLESTR description) override;
    HRESULT SetHelpFile(LPOLESTR helpFile) override;
    HRESULT SetHelpContext(DWORD helpContext) override;

private:
    ~ZcErrorInfo();
    HRESULT copyOut(BSTR value, BSTR* out);
    static HRESULT replace(BSTR& field, LPOLESTR text);

    std::atomic<ULONG> mRefs{1};
    std::mutex mMutex;
    GUID mGuid = GUID_NULL;
    BSTR mSource = nullptr;
    BSTR mDescription = nullptr;
    BSTR mHelpFile = nullptr;
    DWORD mHelpContext = 0;
};
