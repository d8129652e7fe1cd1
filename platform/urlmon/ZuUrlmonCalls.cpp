// The URL layer's entry points.
#include <string>

#include "ZcText.h"
#include "ZpLog.h"
#include "ZuUrl.h"
#include "ZuUrlMoniker.h"
#include "ZuUrlmon.h"

HRESULT IsValidURL(IBindCtx*, LPCWSTR url, DWORD) {
    if (!url) return E_INVALIDARG;
    // S_FALSE still passes SUCCEEDED, so a caller has to compare with S_OK to tell a URL from a
    // path such as "C:/worlds/a.wrl".
    return ZuUrl::scheme(ZcText::narrow(url)).empty() ? S_FALSE : S_OK;
}

HRESULT CreateURLMoniker(IMoniker* left, LPCWSTR url, IMoniker** moniker) {
    if (!moniker) return E_POINTER;
    *moniker = nullptr;
    if (!url) return E_INVALIDARG;
    std::string text = ZcText::narrow(url);
    if (left && ZuUrl::scheme(text).empty()) {
        LPOLESTR base = nullptr;
        if (SUCCEEDED(left->GetDisplayName(nullptr, nullptr, &base)) && base) {
            text = ZuUrl::resolve(ZcText::narrow(base), text);
            // The display name was allocated for the caller, so it is freed here once resolve has
            // made its own text.
            CoTaskMemFree(base);
        }
    }
    // Catches a relative url that had no left, or whose left gave no name, so a moniker made here
    // has a scheme.
    if (ZuUrl::scheme(text).empty()) return INET_E_INVALID_URL;
    *moniker = new ZuUrlMoniker(std::move(text));
    return S_OK;
}

HRESULT RegisterBindStatusCallback(IBindCtx* context, IBindStatusCallback* callback, IBindStatusCallback** previous,
                                   DWORD) {
    if (previous) *previous = nullptr;
    if (!context || !callback) return E_INVALIDARG;
    LPOLESTR key = const_cast<LPOLESTR>(ZuUrlMoniker::kCallbackKey);
    // The old callback must be fetched before the registration below, which reuses the same key.
    // QueryInterface gives previous a reference of its own, which the caller must release.
    if (previous) {
        IUnknown* held = nullptr;
        if (SUCCEEDED(context->GetObjectParam(key, &held)) && held) {
            held->QueryInterface(IID_IBindStatusCallback, reinterpret_cast<void**>(previous));
            held->Release();
        }
    }
    return context->RegisterObjectParam(key, callback);
}

HRESULT RevokeBindStatusCallback(IBindCtx* context, IBindStatusCallback* callback) {
    if (!context || !callback) return E_INVALIDARG;
    return context->RevokeObjectParam(const_cast<LPOLESTR>(ZuUrlMoniker::kCallbackKey));
}

HRESULT HlinkSimpleNavigateToString(LPCWSTR target, LPCWSTR location, LPCWSTR frame, IUnknown* site, IBindCtx*,
                                    IBindStatusCallback*, DWORD flags, DWORD) {
    if (!target) return E_INVALIDARG;
    IServiceProvider* services = nullptr;
    IZuNavigationHost* host = nullptr;
    if (site && SUCCEEDED(site->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))) &&
        services) {
        services->QueryService(SID_ZuNavigationHost, IID_IZuNavigationHost, reinterpret_cast<void**>(&host));
        services->Release();
    }
    // host alone decides: it is still null when site is null, offers no services or has no
    // navigation service.
    if (!host) {
        // The caller may try another site; it says what became of the link.
        ZpLog::postTrace("HlinkSimpleNavigateToString: no navigation service for '%s'\n",
                         ZcText::narrow(target).c_str());
        return E_NOINTERFACE;
    }
    HRESULT hr = host->Navigate(target, location, frame, flags);
    host->Release();
    return hr;
}
