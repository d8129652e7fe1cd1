/*
 * Runs a container and its downloads against a headless window and a site under the test's
 * control. Window messages reach the container through the pointer in the window's user data, and
 * those it does not handle go to the default procedure. The site answers for navigation itself and
 * makes a new bind host for each bind request, which resolves names against the page. The
 * downloads hear of the scene once the window exists and lose it before the window goes.
 */
#include "ZxTestControl.h"

#include "ZcText.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "ZuUrlmon.h"

namespace {
constexpr const char* kClass = "ZxTestControlWindow";
}

// The site has several IUnknown bases, so identity is answered through IOleClientSite each time.
// No reference is taken because its counts are fixed and its owner decides its lifetime.
HRESULT ZxTestSite::QueryInterface(REFIID iid, void** out) {
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
        *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IServiceProvider) {
        *out = static_cast<IServiceProvider*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

namespace {
// Resolves against the page and binds as the URL layer does.
class TestBindHost final : public IBindHost {
public:
    explicit TestBindHost(ZxTestSite& site) : mSite(site) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IBindHost) {
            *out = static_cast<IBindHost*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override {
        ULONG left = --mRefs;
        if (!left) delete this;
        return left;
    }
    HRESULT CreateMoniker(LPOLESTR name, IBindCtx*, IMoniker** moniker, DWORD) override {
        IMoniker* page = nullptr;
        std::u16string wide = ZcText::widen(mSite.page.c_str());
        HRESULT hr = CreateURLMoniker(nullptr, wide.c_str(), &page);
        if (FAILED(hr)) return hr;
        hr = CreateURLMoniker(page, name, moniker);
        // The page only serves as the base for the second moniker, so it is released whether or
        // not that call succeeded.
        page->Release();
        return hr;
    }
    HRESULT MonikerBindToStorage(IMoniker* moniker, IBindCtx* context, IBindStatusCallback*, REFIID iid,
                                 void** out) override {
        LPOLESTR name = nullptr;
        if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &name))) {
            mSite.boundUrls.push_back(ZcText::narrow(name));
            CoTaskMemFree(name);
        }
        // The bind goes ahead even when no name could be read. The callback argument is not passed
        // on.
        return moniker->BindToStorage(context, nullptr, iid, out);
    }
    HRESULT MonikerBindToObject(IMoniker*, IBindCtx*, IBindStatusCallback*, REFIID, void**) override {
        return E_NOTIMPL;
    }

private:
    ZxTestSite& mSite;
    ULONG mRefs = 1;
};
}  // namespace

HRESULT ZxTestSite::QueryService(REFGUID service, REFIID iid, void** out) {
    *out = nullptr;
    if (service == SID_ZuNavigationHost && iid == IID_IZuNavigationHost && offersNavigation) {
        *out = static_cast<IZuNavigationHost*>(this);
        return S_OK;
    }
    // The new bind host starts with one reference, which passes to the caller. It refers back to
    // the site, so it must not outlive it.
    if (service == SID_IBindHost && iid == IID_IBindHost && !page.empty()) {
        *out = static_cast<IBindHost*>(new TestBindHost(*this));
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT ZxTestSite::Navigate(LPCWSTR url, LPCWSTR, LPCWSTR frame, DWORD flags) {
    links.push_back({ZcText::narrow(url), frame ? ZcText::narrow(frame) : "", flags});
    return S_OK;
}

HRESULT ZxTestControl::Self::QueryInterface(REFIID iid, void** out) {
    if (iid == IID_IUnknown) {
        *out = this;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t ZxTestControl::Container::showStatusText(VbString const& text) {
    shown.push_back(text.str());
    return ZxHeadContainer::showStatusText(text);
}

ZxTestControl::ZxTestControl() {
    ZsTestDriver::useHeadlessScreen(800, 600, 32);
    WNDCLASSA wc{};
    wc.lpfnWndProc = &ZxTestControl::proc;
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    mWindow = CreateWindowExA(0, kClass, "control", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                              this);
    // Messages sent while the window is being created find no user data yet and get default
    // handling.
    SetWindowLongPtrA(mWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    downloads.sceneArrived();
}

ZxTestControl::~ZxTestControl() {
    downloads.sceneGone();
    destroyWindow();
    // Messages left over from the teardown are dispatched while the members still exist.
    pump();
}

void ZxTestControl::destroyWindow() {
    if (!mWindow) return;
    // The container is told while the window handle is still valid. Clearing mWindow afterwards
    // lets the destructor call this again without effect.
    container.windowGone();
    DestroyWindow(mWindow);
    mWindow = nullptr;
}

void ZxTestControl::pump() { ZsTestDriver::pumpUntilIdle(); }

LRESULT ZxTestControl::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ZxTestControl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && self->container.handleMessage(message, wParam, lParam)) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}
