#pragma once
// A bind-status callback that writes down what it hears, reads every byte announced, and
// can abort its binding at a chosen notification.
#include <functional>
#include <string>
#include <vector>

#include "ZuUrlmon.h"

class ZuRecordingCallback final : public IBindStatusCallback {
public:
    ZuRecordingCallback() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override;

    HRESULT OnStartBinding(DWORD, IBinding* binding) override;
    HRESULT GetPriority(LONG* priority) override;
    HRESULT OnLowResource(DWORD) override { return S_OK; }
    HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
    HRESULT OnStopBinding(HRESULT result, LPCWSTR error) override;
    HRESULT GetBindInfo(DWORD* flags, BINDINFO* info) override;
    HRESULT OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    // "start", "data <flags> <size>", "stop <hresult>", in order.
    std::vector<std::string> events;
    std::string bytes;
    std::string mimeType;
    HRESULT result = S_OK;
    std::string errorText;
    bool stopped = false;
    // Aborts the binding at this data notification (1 is the first); 0 never.
    int abortAtData = 0;
    int dataCount = 0;
    // Sizes announced beyond what was read before: each notification's new bytes.
    std::vector<DWORD> sizes;
    IBinding* binding = nullptr;
    ULONG refs = 1;
};
