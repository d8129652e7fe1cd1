/*
 * Creates the player control through COM from a library that the host registers, and gives it a
 * window and a site to live in. A control from create already has its site; activate then starts
 * it in place, waitForWorld pumps messages until its world has ended, and release closes it and
 * drops its interfaces. The site reads its page, window and ambient mode at the moment it is
 * asked, so a test sets them before the step that needs them. Controls must be released before the
 * host goes, because its destructor leaves COM and destroys the window.
 */
#include "ZxUzpTestHost.h"

#include <gtest/gtest.h>

#include <chrono>

#include "ZcCom.h"
#include "ZcText.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "ZuUrlmon.h"

namespace {

constexpr const char* kHostClass = "ZxUzpTestHostWindow";

// A moniker that only names itself: the page a relative SRC is joined to.
class NamedMoniker final : public IMoniker {
public:
    explicit NamedMoniker(std::string name) : mName(std::move(name)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IMoniker) {
            *out = static_cast<IMoniker*>(this);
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
    HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT IsDirty() override { return E_NOTIMPL; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override { return E_NOTIMPL; }
    HRESULT ComposeWith(IMoniker*, BOOL, IMoniker**) override { return E_NOTIMPL; }
    HRESULT Enum(BOOL, IEnumMoniker**) override { return E_NOTIMPL; }
    HRESULT IsEqual(IMoniker*) override { return E_NOTIMPL; }
    HRESULT Hash(DWORD*) override { return E_NOTIMPL; }
    HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return E_NOTIMPL; }
    HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
    HRESULT Inverse(IMoniker**) override { return E_NOTIMPL; }
    HRESULT CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        std::u16string wide = ZcText::widen(mName.c_str());
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
        // The terminator is copied too: a name of 5 units takes 6. The buffer comes from the COM
        // task allocator because the caller frees it.
        std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, *name);
        return S_OK;
    }
    HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT IsSystemMoniker(DWORD*) override { return E_NOTIMPL; }

private:
    std::string mName;
    ULONG mRefs = 1;
};

// The HRESULT is dropped, so a refused interface shows as a null pointer. A pointer that is
// returned carries a reference the caller must release.
template <class I>
I* ask(IUnknown* object, const IID& iid) {
    I* out = nullptr;
    object->QueryInterface(iid, reinterpret_cast<void**>(&out));
    return out;
}

}  // namespace

// The caller owns the result and frees it with SysFreeString.
BSTR zxBstr(const std::string& text) {
    std::u16string wide = ZcText::widen(text.c_str());
    return SysAllocString(wide.c_str());
}

// A null BSTR gets its own text, so a comparison can tell it from an empty one. The argument is
// not freed.
std::string zxText(BSTR text) { return text ? ZcText::narrow(text) : "(null)"; }

// IOleWindow is a base of IOleInPlaceSite, so both get the same pointer. The fixed counts make an
// AddRef needless.
HRESULT ZxUzpTestSite::QueryInterface(REFIID iid, void** out) {
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
        *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow) {
        *out = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IDispatch) {
        *out = static_cast<IDispatch*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT ZxUzpTestSite::GetMoniker(DWORD, DWORD which, IMoniker** moniker) {
    *moniker = nullptr;
    // Requests for any other moniker fail, as does a site without a page. The new moniker's first
    // reference goes to the caller.
    if (which != OLEWHICHMK_CONTAINER || page.empty()) return E_FAIL;
    *moniker = new NamedMoniker(page);
    return S_OK;
}

HRESULT ZxUzpTestSite::GetWindow(HWND* out) {
    *out = window;
    return window ? S_OK : E_FAIL;
}

HRESULT ZxUzpTestSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                        RECT* clip, OLEINPLACEFRAMEINFO*) {
    *frame = nullptr;
    *document = nullptr;
    // Position and clip are both the whole client area, so the control may fill the window with
    // nothing cut off.
    GetClientRect(window, position);
    *clip = *position;
    return S_OK;
}

HRESULT ZxUzpTestSite::GetTypeInfoCount(UINT* count) {
    *count = 0;
    return S_OK;
}

HRESULT ZxUzpTestSite::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) {
    // The flag is tested as a bit because callers may combine a property read with a method call.
    // The unreadable mode gives the same answer as an unknown property.
    if (id != DISPID_AMBIENT_USERMODE || !(flags & DISPATCH_PROPERTYGET) || ambient == Ambient::unreadable)
        return DISP_E_MEMBERNOTFOUND;
    VariantInit(result);
    result->vt = VT_BOOL;
    // A VARIANT_BOOL holds -1 for true, not 1, hence the named constants.
    result->boolVal = ambient == Ambient::user ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ZxUzp::activate(IOleClientSite* site) {
    object->SetClientSite(site);
    // The site is set first because in-place activation asks it for the parent window and the
    // rectangles.
    return object->DoVerb(-5, nullptr, site, 0, nullptr, nullptr);
}

void ZxUzp::deactivate() {
    IOleInPlaceObject* inPlace = ask<IOleInPlaceObject>(object, IID_IOleInPlaceObject);
    inPlace->InPlaceDeactivate();
    inPlace->Release();
}

HWND ZxUzp::window() const {
    IOleInPlaceObject* inPlace = ask<IOleInPlaceObject>(object, IID_IOleInPlaceObject);
    HWND out = nullptr;
    inPlace->GetWindow(&out);
    inPlace->Release();
    return out;
}

void ZxUzp::release() {
    if (object) {
        // Closing and removing the site happen while the references still hold the control. The
        // site does not count references, so the control must not be left pointing to it.
        object->Close(0);
        object->SetClientSite(nullptr);
    }
    // Pointers that were never obtained are skipped, and the reset below makes a second release do
    // nothing.
    for (IUnknown* held : std::initializer_list<IUnknown*>{host, uzp, reserved, dispatch, object})
        if (held) held->Release();
    *this = ZxUzp{};
}

ZxUzpTestHost::ZxUzpTestHost() {
    ZsTestDriver::useHeadlessScreen(800, 600, 32);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kHostClass;
    RegisterClassA(&wc);
    // Clipping children keeps the page window's own painting off the control's window.
    site.window = CreateWindowExA(0, kHostClass, "page", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 320, 240,
                                  nullptr, nullptr, nullptr, nullptr);
    ShowWindow(site.window, SW_SHOW);
    // S_OK means the first initialization on this thread; a second one would give S_FALSE and fail
    // the expectation, so hosts cannot overlap on a thread.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    HMODULE library = LoadLibraryA(ZX_CONTROL_LIBRARY);
    EXPECT_NE(library, nullptr);
    auto registerServer = reinterpret_cast<ZcRegisterServerProc>(GetProcAddress(library, "DllRegisterServer"));
    EXPECT_EQ(registerServer ? registerServer() : E_FAIL, S_OK);
    // Registration outlasts this handle, and COM loads the library again when a control is
    // created.
    FreeLibrary(library);
}

ZxUzpTestHost::~ZxUzpTestHost() {
    // Pending messages are dispatched while COM is still initialized; the second pump takes those
    // that destroying the window leaves.
    pump();
    CoUninitialize();
    DestroyWindow(site.window);
    pump();
}

ZxUzp ZxUzpTestHost::create() {
    ZxUzp control;
    CLSID clsid{};
    std::u16string progId = ZcText::widen(kHvpProgId);
    EXPECT_EQ(CLSIDFromProgID(progId.c_str(), &clsid), S_OK);
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
              S_OK);
    // A failed expectation does not stop the function, so this returns the control with its
    // pointers null, which release accepts.
    if (!object) return control;
    control.object = ask<IOleObject>(object, IID_IOleObject);
    control.host = ask<IZxPlayerHost>(object, IID_IZxPlayerHost);
    control.uzp = ask<IUzp2>(object, IID_IUzp2);
    control.reserved = ask<IUZPReserved>(object, IID_IUZPReserved);
    control.dispatch = ask<IDispatch>(object, IID_IDispatch);
    // Each pointer obtained above holds its own reference, so the one from creation is given back.
    object->Release();
    control.object->SetClientSite(&site);
    return control;
}

void ZxUzpTestHost::pump() { ZsTestDriver::pumpUntilIdle(); }

bool ZxUzpTestHost::waitForWorld(ZxUzp& control) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        pump();
        IZxPlayerHost::WorldState state = control.host->worldState();
        if (state == IZxPlayerHost::kArrived || state == IZxPlayerHost::kFailed) return true;
        // The deadline is checked after the state, so a world that ends during the last pump still
        // counts as ended.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Sleeps until a message comes or 20 ms pass, so the loop does not spin and still notices
        // a state change that brings no message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}
