/*
 * Makes and shows the window the control is activated in, and answers the container calls that
 * hand something out. The control asks for an in-place site through QueryInterface, then takes its
 * parent window from GetWindow and its area from GetWindowContext.
 */
#include "ClientSite.h"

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

// The window goes first, because a window class cannot be unregistered while a window of it
// exists.
ClientSite::~ClientSite() {
    if (mWindow) DestroyWindow(mWindow);
    UnregisterClassA(kWindowClass, nullptr);
}

// IUnknown is inherited twice, so it is given out through the IOleClientSite base each time: COM
// compares that pointer to tell objects apart. No AddRef is needed, as the counts are fixed.
HRESULT ClientSite::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
        *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow) {
        *out = static_cast<IOleInPlaceSite*>(this);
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
    GetClientRect(mWindow, position);
    *clip = *position;
    return S_OK;
}
