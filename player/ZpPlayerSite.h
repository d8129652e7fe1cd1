#pragma once
// The player's site for the control: the bind host that resolves a world's relative URLs
// against its page, and the navigation service that decides what a link opens. A world
// link becomes the control's SRC on the next loop turn; any other link is logged, never run.
#include <functional>
#include <mutex>
#include <string>

#include "ZuUrlmon.h"

class ZpHostLoop;

class ZpPlayerSite final : public IOleClientSite, public IServiceProvider, public IBindHost, public IZuNavigationHost {
public:
    // setSource takes a world link as the control's new SRC, on the loop's thread.
    ZpPlayerSite(ZpHostLoop& loop, std::function<void(const std::string&)> setSource);
    ZpPlayerSite(const ZpPlayerSite&) = delete;
    ZpPlayerSite& operator=(const ZpPlayerSite&) = delete;

    // The page relative URLs resolve against (the world's own URL for the player).
    void setPage(const std::string& url);
    std::string page() const;

    // Lives as long as the player; the counts are not used to free it.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT SaveObject() override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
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

    // S_OK when the link was taken as a world, S_FALSE when it was only logged.
    HRESULT Navigate(LPCWSTR url, LPCWSTR location, LPCWSTR frame, DWORD flags) override;

    // Whether a link names a world the player loads: http, https or file, its path ending
    // .wrl, .wrz or .gz.
    static bool isWorldLink(const std::string& url);

private:
    ZpHostLoop& loop_;
    std::function<void(const std::string&)> setSource_;
    mutable std::mutex mutex_;
    std::string page_;
};
