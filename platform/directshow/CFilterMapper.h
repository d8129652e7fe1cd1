#pragma once
// The filter mapper: filter registrations kept under HKEY_CLASSES_ROOT\Filter\{class}, with
// the pins and their media types below it.
#include <atomic>

#include "ZdsDirectShow.h"

class CFilterMapper : public IFilterMapper {
public:
    static IUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    virtual ~CFilterMapper() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT RegisterFilter(CLSID clsid, LPCWSTR name, DWORD merit) override;
    HRESULT RegisterFilterInstance(CLSID, LPCWSTR, CLSID*) override { return E_NOTIMPL; }
    HRESULT RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero, BOOL many,
                        CLSID connectsToFilter, LPCWSTR connectsToPin) override;
    HRESULT RegisterPinType(CLSID filter, LPCWSTR pin, CLSID majorType, CLSID subType) override;
    HRESULT UnregisterFilter(CLSID filter) override;
    HRESULT UnregisterFilterInstance(CLSID) override { return E_NOTIMPL; }
    HRESULT UnregisterPin(CLSID filter, LPCWSTR name) override;
    HRESULT EnumMatchingFilters(IUnknown**, DWORD, BOOL, CLSID, CLSID, BOOL, BOOL, CLSID, CLSID) override {
        return E_NOTIMPL;
    }

    // Whether the filter is registered, and its name and merit.
    static bool IsRegistered(REFCLSID clsid, std::u16string* name = nullptr, DWORD* merit = nullptr);

private:
    CFilterMapper() = default;
    std::atomic<ULONG> refs_{0};
};
