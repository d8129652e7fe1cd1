/*
 * Gives the control a window to live in and answers the questions it asks of its container.
 * QueryInterface leads to the site interfaces, and QueryService to the navigation interface;
 * Navigate queues the accepted links until takeLinks empties the queue. The owner must keep the
 * object alive while the control holds pointers to it, as reference counts do not.
 */
#include "ClientSite.h"

#include "ZcText.h"
#include "ZsWin32.h"

namespace {
constexpr const char* kWindowClass = "AuthoringClientWindow";
}

ClientSite::ClientSite(int width, int height) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);
    // A popup has no frame: its client area is the size asked for.
    mWindow = CreateWindowExA(0, kWindowClass, "authoring client", WS_POPUP | WS_CLIPCHILDREN, 0, 0, width, height,
                              nullptr, nullptr, nullptr, nullptr);
    if (mWindow) ShowWindow(mWindow, SW_SHOW);
}

ClientSite::~ClientSite() {
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    if (mWindow) DestroyWindow(mWindow);
    UnregisterClassA(kWindowClass, nullptr);
}

HRESULT ClientSite::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    // Several bases derive from IUnknown, so IUnknown is tied to one of them: COM identity needs
    // the same pointer for each such query. No AddRef is needed, as the counts are constants.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
        *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow) {
        *out = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IServiceProvider) {
        *out = static_cast<IServiceProvider*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT ClientSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT ClientSite::GetContainer(IOleContainer** container) {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
}

HRESULT ClientSite::GetWindow(HWND* out) {
    if (!out) return E_POINTER;
    *out = mWindow;
    return mWindow ? S_OK : E_FAIL;
}

HRESULT ClientSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                     RECT* clip, OLEINPLACEFRAMEINFO*) {
    *frame = nullptr;
    *document = nullptr;
    // A 640 by 480 window gives {0, 0, 640, 480}, in client coordinates; the clip is the same, so
    // nothing is cut off.
    GetClientRect(mWindow, position);
    *clip = *position;
    return S_OK;
}

HRESULT ClientSite::QueryService(REFGUID service, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (service != SID_ZuNavigationHost || (iid != IID_IZuNavigationHost && iid != IID_IUnknown))
        return E_NOINTERFACE;
    *out = static_cast<IZuNavigationHost*>(this);
    return S_OK;
}

HRESULT ClientSite::Navigate(LPCWSTR url, LPCWSTR, LPCWSTR frame, DWORD flags) {
    if (!url) return E_INVALIDARG;
    // A new window, or a page (no world), is not this host's to open.
    std::string target = frame ? ZcText::narrow(frame) : "";
    if (target == "newwindow" || target == "target=newwindow" || target == "_blank") return S_FALSE;
    // Only a jump flagged as internal is queued; S_FALSE tells the caller that this host did not
    // take the link.
    if (!(flags & HLNF_INTERNALJUMP)) return S_FALSE;
    mLinks.push_back(ZcText::narrow(url));
    return S_OK;
}

std::vector<std::string> ClientSite::takeLinks() {
    std::vector<std::string> links;
    // The swap returns the queued links and leaves the member empty, so no link is handed out
    // twice.
    links.swap(mLinks);
    return links;
}
