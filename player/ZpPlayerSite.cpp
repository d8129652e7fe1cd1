/*
 * Stands in for the control's container through one object that exposes every site interface, and
 * decides where a followed link leads. The page URL, guarded by a mutex, is the state its parts
 * share: CreateMoniker resolves names against it, and Navigate both resolves a link with it and
 * checks where the link came from. A link accepted as a world is posted to the host loop, whose
 * turn updates the page and then hands the URL to the source callback.
 */
#include "ZpPlayerSite.h"

#include <unistd.h>

#include <cctype>
#include <climits>

#include "ZcCom.h"
#include "ZcText.h"
#include "ZpHostLoop.h"
#include "ZpLog.h"
#include "ZpWebBrowser.h"
#include "ZsWin32.h"
#include "ZuUrl.h"

namespace {

// Only the text is lowercased, so the tail must be given in lower case: "A.WRL" ends with ".wrl".
bool endsWith(const std::string& text, const char* tail) {
    std::string t(tail);
    // Sizes are unsigned, so without this test the index below would wrap for a text shorter than
    // the tail.
    if (text.size() < t.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - t.size() + i])) != t[i]) return false;
    return true;
}

bool isNetwork(const std::string& url) {
    std::string scheme = ZuUrl::scheme(url);
    return scheme == "http" || scheme == "https";
}

}  // namespace

ZpPlayerSite::ZpPlayerSite(ZpHostLoop& loop, std::function<void(const std::string&)> setSource)
    : loop_(loop), setSource_(std::move(setSource)) {}

void ZpPlayerSite::setPage(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    page_ = url;
}

// Returns a copy, which the caller can go on using after the lock is released and the page
// changes.
std::string ZpPlayerSite::page() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return page_;
}

// Each interface is a separate base at its own address, so the cast to the exact base must come
// before the pointer is stored as void. IUnknown is answered with the IOleClientSite base each
// time, because COM compares that pointer to tell objects apart. The bind host and navigation host
// are given out by QueryService instead.
HRESULT ZpPlayerSite::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
        *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IServiceProvider) {
        *out = static_cast<IServiceProvider*>(this);
    } else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow) {
        *out = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow) {
        *out = static_cast<IOleInPlaceFrame*>(this);
    } else if (iid == IID_IDispatch) {
        *out = static_cast<IDispatch*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT ZpPlayerSite::QueryService(REFGUID service, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (service == SID_IBindHost && (iid == IID_IBindHost || iid == IID_IUnknown)) {
        *out = static_cast<IBindHost*>(this);
        return S_OK;
    }
    if (service == SID_ZuNavigationHost && (iid == IID_IZuNavigationHost || iid == IID_IUnknown)) {
        *out = static_cast<IZuNavigationHost*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT ZpPlayerSite::CreateMoniker(LPOLESTR name, IBindCtx*, IMoniker** moniker, DWORD) {
    if (!moniker) return E_POINTER;
    *moniker = nullptr;
    if (!name) return E_INVALIDARG;
    // With no page set, left stays null and the name has to stand on its own.
    std::string base = page();
    IMoniker* left = nullptr;
    if (!base.empty()) {
        std::u16string wide = ZcText::widen(base.c_str());
        CreateURLMoniker(nullptr, wide.c_str(), &left);
    }
    HRESULT hr = CreateURLMoniker(left, name, moniker);
    // The base moniker served only to build the result, so this reference is dropped whether or
    // not that succeeded.
    if (left) left->Release();
    return hr;
}

HRESULT ZpPlayerSite::MonikerBindToStorage(IMoniker* moniker, IBindCtx* context, IBindStatusCallback* callback,
                                           REFIID iid, void** out) {
    if (!moniker || !context) return E_INVALIDARG;
    if (callback) {
        // BindToStorage takes no callback of its own; it finds one in the bind context, so
        // registration has to come first. Without a callback the context is used as it was passed.
        HRESULT hr = RegisterBindStatusCallback(context, callback, nullptr, 0);
        if (FAILED(hr)) return hr;
    }
    return moniker->BindToStorage(context, nullptr, iid, out);
}

bool ZpPlayerSite::isWorldLink(const std::string& url) {
    std::string scheme = ZuUrl::scheme(url);
    if (scheme != "http" && scheme != "https" && scheme != "file") return false;
    // The query and fragment are cut off before the ending is tested: "a.wrz?x=1#Top" becomes
    // "a.wrz". With neither present, find_first_of gives npos and the whole URL is kept.
    size_t end = url.find_first_of("?#");
    std::string path = url.substr(0, end);
    return endsWith(path, ".wrl") || endsWith(path, ".wrz") || endsWith(path, ".gz");
}

// The tests run in order: the player's own pages go to the browser whatever their name, then links
// that are not worlds are opened or logged, then local files asked for by a network world are
// refused, and what remains is loaded.
HRESULT ZpPlayerSite::Navigate(LPCWSTR wideUrl, LPCWSTR, LPCWSTR frame, DWORD flags) {
    if (!wideUrl) return E_INVALIDARG;
    std::string url = ZcText::narrow(wideUrl);
    std::string target = frame ? ZcText::narrow(frame) : "";
    std::string base = page();
    // Resolving comes before classifying because isWorldLink turns down a URL without a scheme, so
    // a bare "next.wrl" would not count as a world.
    if (ZuUrl::scheme(url).empty() && !base.empty()) url = ZuUrl::resolve(base, url);
    // The player's own pages (Help, its home page, the feedback request) ask for a new window.
    bool const ownPage = target == "newwindow" || target == "target=newwindow";
    if (ownPage || (!(flags & HLNF_INTERNALJUMP) && !isWorldLink(url))) {
        if (ownPage || opensPages_) return ZpWebBrowser::open(url) ? S_OK : S_FALSE;
        ZpLog::postWarn(0x800006d7u,
                        "Link to '%s' not opened: it is not a world, and a run without a window opens no web pages",
                        url.c_str());
        return S_FALSE;
    }
    // HLNF_INTERNALJUMP skips the name test above but not this one. The base is the page as it was
    // when the link was followed.
    if (ZuUrl::scheme(url) == "file" && isNetwork(base)) {
        ZpLog::postWarn(0x800006d8u, "Halvorn Player: '%s' is not read: the world '%s' came from the network",
                        url.c_str(), base.c_str());
        return S_FALSE;
    }
    // Not within the link's own call: the world that asked may be replaced by it.
    loop_.post([this, url] {
        // The page changes first, so that names requested while the new source is being set
        // resolve against the new world. The lambda holds its own copy of the URL but only a
        // pointer to this site, which must still exist when the loop runs it.
        setPage(url);
        if (setSource_) setSource_(url);
    });
    return S_OK;
}

HRESULT ZpPlayerSite::GetMoniker(DWORD, DWORD which, IMoniker** moniker) {
    if (!moniker) return E_POINTER;
    *moniker = nullptr;
    if (which != OLEWHICHMK_CONTAINER) return E_NOTIMPL;
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder)) return E_FAIL;
    std::string path = folder;
    // The closing slash marks the last part as a folder: "a.wrl" against "/home/worlds/" gives
    // "/home/worlds/a.wrl", while without it "worlds" would be replaced.
    if (path.empty() || path.back() != '/') path += '/';
    std::string url = "file://";
    // Both characters have a meaning of their own in a URL, so a folder "50%#1" is written
    // "50%25%231".
    for (char c : path) {
        if (c == '%')
            url += "%25";
        else if (c == '#')
            url += "%23";
        else
            url += c;
    }
    std::u16string wide = ZcText::widen(url.c_str());
    return CreateURLMoniker(nullptr, wide.c_str(), moniker);
}

HRESULT ZpPlayerSite::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = window_;
    return window_ ? S_OK : E_FAIL;
}

HRESULT ZpPlayerSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                       RECT* clip, OLEINPLACEFRAMEINFO* frameInfo) {
    if (!frame || !document || !position || !clip) return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    *document = nullptr;
    // Stays an empty rectangle when there is no window.
    RECT client{};
    if (window_) GetClientRect(window_, &client);
    *position = client;
    *clip = client;
    if (frameInfo) {
        frameInfo->fMDIApp = FALSE;
        frameInfo->hwndFrame = window_;
        frameInfo->haccel = nullptr;
        frameInfo->cAccelEntries = 0;
    }
    return S_OK;
}

HRESULT ZpPlayerSite::SetStatusText(LPCOLESTR wide) {
    // A null text is passed on as an empty one, so the listener also hears the status being
    // cleared.
    std::string text = wide ? ZcText::narrow(wide) : "";
    ZpLog::postTrace("Status: %s\n", text.c_str());
    if (statusListener_) statusListener_(text);
    return S_OK;
}

HRESULT ZpPlayerSite::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ZpPlayerSite::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT ZpPlayerSite::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) {
    if (id != DISPID_AMBIENT_USERMODE || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return E_POINTER;
    // VariantInit overwrites the result without freeing what it held, as suits an output the
    // caller need not have initialised.
    VariantInit(result);
    result->vt = VT_BOOL;
    result->boolVal = VARIANT_TRUE;
    return S_OK;
}
