#pragma once
// The player's site for the control: the in-place site and frame on the player's window,
// the ambient properties (always user mode), a container moniker naming the current folder,
// the bind host that resolves a world's relative URLs against its page, and the navigation
// service that decides what a link opens. A world link (one the control found to be a world,
// or whose name says so) becomes the control's SRC on the next loop turn; the player's own
// pages, asked for in a new window, open in the web browser (ZpWebBrowser), and so does any
// other link when the run has a window for its user; without one such links are only warned
// about, never run. Status text goes to the trace log and to whoever listens (the window's
// title in window runs).
#include <functional>
#include <mutex>
#include <string>

#include "ZcOleControl.h"
#include "ZuUrlmon.h"

class ZpHostLoop;

class ZpPlayerSite final : public IOleClientSite,
                           public IServiceProvider,
                           public IBindHost,
                           public IZuNavigationHost,
                           public IOleInPlaceSite,
                           public IOleInPlaceFrame,
                           public IDispatch {
public:
    // setSource takes a world link as the control's new SRC, on the loop's thread.
    ZpPlayerSite(ZpHostLoop& loop, std::function<void(const std::string&)> setSource);
    ZpPlayerSite(const ZpPlayerSite&) = delete;
    ZpPlayerSite& operator=(const ZpPlayerSite&) = delete;

    // The page relative URLs resolve against (the world's own URL for the player).
    void setPage(const std::string& url);
    std::string page() const;

    // The window the control is made in; null: none (in-place activation fails).
    void setWindow(HWND window) { window_ = window; }
    // Hears every status text, on the loop's thread.
    void setStatusListener(std::function<void(const std::string&)> listener) { statusListener_ = std::move(listener); }
    // Whether links to pages open in the user's web browser (runs with a window); off, they
    // are warned about.
    void setOpensPages(bool opens) { opensPages_ = opens; }

    // Lives as long as the player; the counts are not used to free it.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT SaveObject() override { return E_NOTIMPL; }
    // The container's moniker: a file: URL naming the current folder.
    HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    HRESULT GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

    HRESULT QueryService(REFGUID service, REFIID iid, void** out) override;

    HRESULT CreateMoniker(LPOLESTR name, IBindCtx* context, IMoniker** moniker, DWORD reserved) override;
    HRESULT MonikerBindToStorage(IMoniker* moniker, IBindCtx* context, IBindStatusCallback* callback, REFIID iid,
                                 void** out) override;
    HRESULT MonikerBindToObject(IMoniker*, IBindCtx*, IBindStatusCallback*, REFIID, void**) override {
        return E_NOTIMPL;
    }

    // S_OK when the link was taken as a world or a page was opened, S_FALSE when it was only
    // logged. flags HLNF_INTERNALJUMP: the control found it to be a world.
    HRESULT Navigate(LPCWSTR url, LPCWSTR location, LPCWSTR frame, DWORD flags) override;

    // IOleWindow, shared by the in-place site and the frame: the player's window.
    HRESULT GetWindow(HWND* window) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    HRESULT CanInPlaceActivate() override { return window_ ? S_OK : S_FALSE; }
    HRESULT OnInPlaceActivate() override { return S_OK; }
    HRESULT OnUIActivate() override { return S_OK; }
    // The whole client area of the window; the frame is this site.
    HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                             OLEINPLACEFRAMEINFO* frameInfo) override;
    HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT OnInPlaceDeactivate() override { return S_OK; }
    HRESULT DiscardUndoState() override { return S_OK; }
    HRESULT DeactivateAndUndo() override { return S_OK; }
    HRESULT OnPosRectChange(const RECT*) override { return S_OK; }

    HRESULT GetBorder(RECT*) override { return E_NOTIMPL; }
    HRESULT RequestBorderSpace(const BORDERWIDTHS*) override { return E_NOTIMPL; }
    HRESULT SetBorderSpace(const BORDERWIDTHS*) override { return E_NOTIMPL; }
    HRESULT SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    HRESULT InsertMenus(HMENU, OLEMENUGROUPWIDTHS*) override { return E_NOTIMPL; }
    HRESULT SetMenu(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
    HRESULT RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT SetStatusText(LPCOLESTR text) override;
    HRESULT EnableModeless(BOOL) override { return S_OK; }
    HRESULT TranslateAccelerator(MSG*, WORD) override { return S_FALSE; }

    // Ambient properties: only the user mode, TRUE.
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override;

    // Whether a link names a world the player loads: http, https or file, its path ending
    // .wrl, .wrz or .gz.
    static bool isWorldLink(const std::string& url);

private:
    ZpHostLoop& loop_;
    std::function<void(const std::string&)> setSource_;
    mutable std::mutex mutex_;
    std::string page_;
    HWND window_ = nullptr;
    std::function<void(const std::string&)> statusListener_;
    bool opensPages_ = false;
};
