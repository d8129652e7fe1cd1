#pragma once
// The client's container for the player control: a top-level window of its own, the
// client and in-place sites the control is activated in, and the navigation service through
// which the control hands over the links its world follows. No ambient properties (the
// control then runs in user mode), no frame.
#include <string>
#include <vector>

#include "ZcOleControl.h"
#include "ZuNavigationHost.h"

class ClientSite final : public IOleClientSite,
                         public IOleInPlaceSite,
                         public IServiceProvider,
                         public IZuNavigationHost {
public:
    // A shown top-level window of the given client size.
    ClientSite(int width, int height);
    ~ClientSite();
    ClientSite(const ClientSite&) = delete;
    ClientSite& operator=(const ClientSite&) = delete;

    HWND window() const { return mWindow; }
    // The links the world asked to follow since the last call, oldest first. The host
    // follows one by giving the control its URL as SRC, outside Navigate's own call.
    std::vector<std::string> takeLinks();

    // Lives as long as the client; the counts do not free it.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT SaveObject() override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
    HRESULT GetContainer(IOleContainer** container) override;
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

    HRESULT GetWindow(HWND* out) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT CanInPlaceActivate() override { return S_OK; }
    HRESULT OnInPlaceActivate() override { return S_OK; }
    HRESULT OnUIActivate() override { return S_OK; }
    // The control takes the window's whole client area.
    HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                             OLEINPLACEFRAMEINFO* info) override;
    HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT OnInPlaceDeactivate() override { return S_OK; }
    HRESULT DiscardUndoState() override { return S_OK; }
    HRESULT DeactivateAndUndo() override { return S_OK; }
    HRESULT OnPosRectChange(const RECT*) override { return S_OK; }

    HRESULT QueryService(REFGUID service, REFIID iid, void** out) override;
    // Takes the links meant for this window; a new window is not this host's to open.
    HRESULT Navigate(LPCWSTR url, LPCWSTR location, LPCWSTR frame, DWORD flags) override;

private:
    HWND mWindow = nullptr;
    std::vector<std::string> mLinks;
};
