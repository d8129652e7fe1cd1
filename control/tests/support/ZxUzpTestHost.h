#pragma once
// A container for the player control in tests: a headless top-level window, a site whose
// ambient user mode and page the test chooses, and the control made through the object
// model from the built library (registered first), as a page's browser makes it.
#include <string>

#include "AXHVPLib.h"
#include "ZcOleControl.h"
#include "ZcPropertyPages.h"

class ZxUzpTestSite final : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
public:
    enum class Ambient { user, design, unreadable };
    Ambient ambient = Ambient::user;
    // The container moniker's display name; "" offers none.
    std::string page;
    HWND window = nullptr;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SaveObject() override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    HRESULT GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

    HRESULT GetWindow(HWND* out) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT CanInPlaceActivate() override { return S_OK; }
    HRESULT OnInPlaceActivate() override { return S_OK; }
    HRESULT OnUIActivate() override { return S_OK; }
    HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                             OLEINPLACEFRAMEINFO* info) override;
    HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT OnInPlaceDeactivate() override { return S_OK; }
    HRESULT DiscardUndoState() override { return S_OK; }
    HRESULT DeactivateAndUndo() override { return S_OK; }
    HRESULT OnPosRectChange(const RECT*) override { return S_OK; }

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override;
};

// One control and the interfaces tests call it through.
struct ZxUzp {
    IOleObject* object = nullptr;
    IZxPlayerHost* host = nullptr;
    IUzp2* uzp = nullptr;
    IUZPReserved* reserved = nullptr;
    IDispatch* dispatch = nullptr;

    // SetClientSite, then in-place activation.
    HRESULT activate(IOleClientSite* site);
    void deactivate();
    HWND window() const;
    // Lets go of every interface; the control goes with the last.
    void release();
};

class ZxUzpTestHost {
public:
    // Registers the control's library (ZX_CONTROL_LIBRARY) and enters the apartment.
    ZxUzpTestHost();
    ~ZxUzpTestHost();

    // A new control by ProgID; the site is set, not activated.
    ZxUzp create();
    // Dispatches the thread's messages until none is left.
    static void pump();
    // Pumps until the control's world stream has ended (arrived or failed); false when it
    // did not in a bound that only catches hangs.
    static bool waitForWorld(ZxUzp& control);

    ZxUzpTestSite site;
};

// BSTR helpers.
BSTR zxBstr(const std::string& text);
std::string zxText(BSTR text);
