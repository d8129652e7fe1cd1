/*
 * Holds name and text pairs in a vector and serves them as COM strings. set() and Write() put
 * narrow text in, and Read() widens it again into a new string for the caller. Names are found by
 * walking the vector, so an overwritten entry keeps its place.
 */
#include "ZpPropertyBag.h"

#include "ZcCom.h"
#include "ZcText.h"

void ZpPropertyBag::set(const std::string& name, const std::string& value) {
    for (auto& entry : values_) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    values_.emplace_back(name, value);
}

HRESULT ZpPropertyBag::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPropertyBag) {
        *out = static_cast<IPropertyBag*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT ZpPropertyBag::Read(LPCOLESTR wideName, VARIANT* value, IErrorLog*) {
    if (!wideName || !value) return E_POINTER;
    std::string name = ZcText::narrow(wideName);
    for (const auto& entry : values_) {
        if (entry.first != name) continue;
        std::u16string text = ZcText::widen(entry.second.c_str());
        // The caller's variant must be initialised: clearing it reads its type and releases what
        // it held before the new string goes in.
        VariantClear(value);
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocString(text.c_str());
        return value->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    return E_INVALIDARG;
}

HRESULT ZpPropertyBag::Write(LPCOLESTR wideName, VARIANT* value) {
    if (!wideName || !value) return E_POINTER;
    VARIANT text;
    VariantInit(&text);
    HRESULT hr = VariantChangeType(&text, value, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    set(ZcText::narrow(wideName), text.bstrVal ? ZcText::narrow(text.bstrVal) : "");
    // The converted string belongs to this method; set() has taken narrow copies by now.
    VariantClear(&text);
    return S_OK;
}
