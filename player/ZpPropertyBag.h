#pragma once
// The page's parameters as the control reads them: names and texts, names compared exactly
// as the control's property map names them (two of its names differ only in case). The bag
// lives as long as its owner.
#include <string>
#include <utility>
#include <vector>

#include "ZcPropertyPages.h"

class ZpPropertyBag final : public IPropertyBag {
public:
    // A later value of the same name replaces an earlier one.
    void set(const std::string& name, const std::string& value);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // E_INVALIDARG for a name the bag does not hold; the value as a string otherwise.
    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
    HRESULT Write(LPCOLESTR name, VARIANT* value) override;

private:
    std::vector<std::pair<std::string, std::string>> values_;
};
