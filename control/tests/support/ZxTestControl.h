#pragma once
// Stands in for the control around its container and downloads: a headless control window
// that hands its messages to the container, a site whose services are the test's, a scene
// of recording stream operations, and settings the test sets.
#include <memory>
#include <string>
#include <vector>

#include "ZuUrlmon.h"
#include "ZxControlParts.h"
#include "ZxDownloads.h"
#include "ZxHeadContainer.h"
#include "ZxRecordingStreams.h"

// A site offering the navigation service (links written down) and, when given a page, a
// bind host that resolves relative URLs against it.
class ZxTestSite final : public IOleClientSite, public IServiceProvider, public IZuNavigationHost {
public:
    struct Link {
        std::string url;
        std::string frame;
        DWORD flags;
    };
    std::vector<Link> links;
    bool offersNavigation = true;
    // The page relative URLs resolve against; "" offers no bind host.
    std::string page;
    // Monikers the bind host made, by display name.
    std::vector<std::string> boundUrls;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SaveObject() override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT GetContainer(IOleContainer**) override { return E_NOTIMPL; }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
    HRESULT QueryService(REFGUID service, REFIID iid, void** out) override;
    HRESULT Navigate(LPCWSTR url, LPCWSTR location, LPCWSTR frame, DWORD flags) override;
};

class ZxTestControl : public ZxControlParts {
public:
    ZxTestControl();
    ~ZxTestControl() override;

    // The container with its status texts written down.
    class Container : public ZxHeadContainer {
    public:
        using ZxHeadContainer::ZxHeadContainer;
        uint32_t showStatusText(VbString const& text) override;
        std::vector<std::string> shown;
    };

    HWND controlWindow() override { return mWindow; }
    IOleClientSite* clientSite() override { return withSite ? &site : nullptr; }
    IUnknown* controlUnknown() override { return &mSelf; }
    IOleInPlaceFrame* inPlaceFrame() override { return nullptr; }
    ZpStreamReceiver* sceneStreams() override { return hasScene ? &streams : nullptr; }
    void noWorldExpected() override { ++noWorldCalls; }
    IUZPFetchServer* fetchServer() override { return server; }
    std::string sourceUrl() override { return src; }
    bool visibleUI() override { return visible; }
    int32_t backgroundColor() override { return background; }

    // Destroys the control window as the control's own destruction does.
    void destroyWindow();
    // Dispatches the thread's messages until none is left.
    static void pump();

    ZxTestSite site;
    bool withSite = true;
    ZxRecordingStreams streams;
    bool hasScene = true;
    int noWorldCalls = 0;
    IUZPFetchServer* server = nullptr;
    std::string src;
    bool visible = true;
    int32_t background = -1;
    ZxDownloads downloads{*this};
    Container container{*this, downloads};

private:
    // The control's IUnknown: no services.
    class Self final : public IUnknown {
    public:
        HRESULT QueryInterface(REFIID iid, void** out) override;
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
    } mSelf;
    static LRESULT proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND mWindow = nullptr;
};
