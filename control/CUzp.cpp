/*
 * Runs the player as a control inside a COM container, from activation through the life of its
 * world to teardown. DoVerb negotiates with the container's site and creates a child window, whose
 * WM_CREATE leads to onCreate; that makes the scene and view, connects streams and downloads to
 * them and requests the world named by SRC. Window messages go through windowProc to
 * processWindowMessage, which offers those it does not handle itself to the container object and
 * then to the view. closeScene takes all this down in a fixed order, for a new SRC, a destroyed
 * window or the destructor. processAttach has to run before a window is created, as it registers
 * the window class and finds or starts the application.
 */
#include "CUzp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <vector>

#include "HVPRORARALib.h"
#include "VbString.h"
#include "ZcCom.h"
#include "ZcErrorInfo.h"
#include "ZcText.h"
#include "ZpApp.h"
#include "ZpHeadApp.h"
#include "ZpHostMessage.h"
#include "ZpLog.h"
#include "ZpScene.h"
#include "ZpSceneAPI.h"
#include "ZpView.h"
#include "ZpWindowInfo.h"
#include "ZsDialogTypes.h"
#include "ZsWin32.h"
#include "ZuUrl.h"
#include "ZuUrlmon.h"

namespace {

// The standard OLE verb numbers. Hide deactivates and the other four activate alike; DoVerb
// answers E_NOTIMPL to the rest, among them -2, open.
constexpr LONG kVerbPrimary = 0;
constexpr LONG kVerbShow = -1;
constexpr LONG kVerbHide = -3;
constexpr LONG kVerbUIActivate = -4;
constexpr LONG kVerbInPlaceActivate = -5;
// Recompose on resize, cannot link inside, inside-out, activate when visible, set client
// site first.
constexpr DWORD kMiscStatus = 131473;
// When waitForWorld answers this, put_SRC leaves a load of the same SRC to go on.
constexpr uint32_t kWorldStillBuilding = 0x20000001u;

// An entry is made once, when onCreate first lists the control, and taken out by its destructor.
// The pointer holds no reference, so being listed keeps no control alive.
struct Instance {
    HWND window;
    CUzp* control;
};

// Touched only on the user-interface thread.
std::vector<Instance>* gInstances = nullptr;
// The application this library started (not one a host started before it).
ZpApp* gOwnApp = nullptr;

// Callers test the answer for null: processAttach then starts an application, and onCreate opens
// no scene.
ZpApp* application() { return static_cast<ZpApp*>(getZpApp(ZpAppTypeApp)); }

// A null string and an empty one both come back empty, so a caller that must tell them apart tests
// the BSTR itself.
std::string narrow(BSTR text) { return text ? ZcText::narrow(text) : std::string(); }

// The new string is the receiver's to free. It ends at the first NUL of the text.
BSTR allocate(const std::string& text) {
    std::u16string wide = ZcText::widen(text.c_str());
    return SysAllocString(wide.c_str());
}

}  // namespace

void CUzp::processAttach() {
    if (!gInstances) gInstances = new std::vector<Instance>();
    gInstances->reserve(8);
    // An application the host already runs is used as it is. gOwnApp stays null then, which is how
    // processDetach knows not to end it. A failed start is reported, but the window class is still
    // registered, so controls can be created without a scene.
    if (!application()) {
        gOwnApp = ZpHeadApp::startApplication(nullptr);
        if (!gOwnApp) {
            static const char* const kText =
                "Halvorn Player failed to start.\nPlease check that all required DLLs exist and are in the PATH.";
            ZpLog::postError(0xc00006dau, "%s", kText);
            MessageBoxA(nullptr, kText, "Player Startup Error", MB_OK);
        }
    }
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &CUzp::windowProc;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClass;
    // Registered without a module handle, which is also how DoVerb creates the window and
    // processDetach unregisters the class.
    RegisterClassA(&windowClass);
}

void CUzp::processDetach() {
    // The procedure goes with the library.
    UnregisterClassA(kWindowClass, nullptr);
    if (gOwnApp) {
        gOwnApp->terminateApplication();
        gOwnApp = nullptr;
    }
    delete gInstances;
    // The destructor, onCreate and instanceCount test this pointer, so a control that outlives the
    // detach skips the list.
    gInstances = nullptr;
}

// The event connection point is part of the control and speaks for it; FindConnectionPoint has
// just this one to offer.
CUzp::CUzp() : mEvents(*static_cast<IUzp2*>(this), *this, DIID__AxHvpEvents) {}

// The order matters: the window goes while the scene can still be closed properly, the scene
// before the browser, the browser before the library holding its code, and the site last, since
// closing may still need it.
CUzp::~CUzp() {
    ZpLog::postTrace("CUzp destroyed !\n");
    if (mFrame) {
        mFrame->Release();
        mFrame = nullptr;
    }
    if (gInstances)
        gInstances->erase(std::remove_if(gInstances->begin(), gInstances->end(),
                                         [this](const Instance& entry) { return entry.control == this; }),
                          gInstances->end());
    // A window left behind would call a control that is gone.
    if (HWND window = mWindow.load()) DestroyWindow(window);
    // Destroying the window sends WM_DESTROY, which has normally closed the scene by now; this is
    // for a scene left without a window.
    if (mScene && mView) closeScene();
    SysFreeString(mSrc);
    mSrc = nullptr;
    if (mBrowser) mBrowser->Release();
    mBrowser = nullptr;
    // The browser object goes before its library.
    if (mAuthoring) FreeLibrary(mAuthoring);
    if (mFetchServer) mFetchServer->Release();
    if (mSite) mSite->Release();
}

// Answers a pointer without taking a reference itself. Each interface family has its own table in
// the object, so each needs its own cast. IUnknown shares the branch of IUzp2 because COM
// identifies an object by one unchanging IUnknown pointer.
void* CUzp::queryOwn(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IUzp || iid == IID_IUzp2)
        return static_cast<IUzp2*>(this);
    if (iid == IID_IUZPReserved) return static_cast<IUZPReserved*>(this);
    if (iid == IID_IOleObject) return static_cast<IOleObject*>(this);
    // IOleWindow is the base of IOleInPlaceObject, so one table serves both; the same holds for
    // IPersist and IPersistPropertyBag below.
    if (iid == IID_IOleInPlaceObject || iid == IID_IOleWindow) return static_cast<IOleInPlaceObject*>(this);
    if (iid == IID_IOleControl) return static_cast<IOleControl*>(this);
    if (iid == IID_IPersistPropertyBag || iid == IID_IPersist) return static_cast<IPersistPropertyBag*>(this);
    if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
    if (iid == IID_ISpecifyPropertyPages) return static_cast<ISpecifyPropertyPages*>(this);
    if (iid == IID_IObjectSafety) return static_cast<IObjectSafety*>(this);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    if (iid == IID_IZxPlayerHost) return static_cast<IZxPlayerHost*>(this);
    return nullptr;
}

// Leaves the text as COM error information and hands hr back, so a method can return the call
// directly. IID_IUzp is the one interface InterfaceSupportsErrorInfo says yes to.
HRESULT CUzp::fail(HRESULT hr, const char* description) {
    ZcErrorInfo::leave(description, IID_IUzp, kHvpProgId);
    return hr;
}

// ---- stock properties ------------------------------------------------------------------

#define ZX_STOCK(Name, Type, member)                                  \
    HRESULT CUzp::put_##Name(Type value) {                            \
        member = value;                                               \
        if (HWND window = mWindow.load()) InvalidateRect(window, nullptr, FALSE); \
        return S_OK;                                                  \
    }                                                                 \
    HRESULT CUzp::get_##Name(Type* value) {                           \
        if (!value) return E_POINTER;                                 \
        *value = member;                                              \
        return S_OK;                                                  \
    }
// Each use makes a put and get pair. put keeps the value as given and asks an existing window to
// repaint without erasing; get answers E_POINTER when it has nowhere to write.
ZX_STOCK(BackColor, OLE_COLOR, mBackColor)
ZX_STOCK(BackStyle, int32_t, mBackStyle)
ZX_STOCK(Enabled, VARIANT_BOOL, mEnabled)
ZX_STOCK(MousePointer, int32_t, mMousePointer)
ZX_STOCK(Valid, VARIANT_BOOL, mValid)
#undef ZX_STOCK

HRESULT CUzp::get_Window(int32_t* window) {
    if (!window) return E_POINTER;
    // A handle that does not fit the property's 32 bits is not handed out cut.
    auto handle = reinterpret_cast<intptr_t>(mWindow.load());
    // A handle of 0x100000001 would be cut to 1, differs from it and gives E_FAIL. Without a
    // window the answer is 0 and S_OK, whereas GetWindow fails then.
    if (handle != static_cast<int32_t>(handle)) return E_FAIL;
    *window = static_cast<int32_t>(handle);
    return S_OK;
}

// ---- the control's own properties ------------------------------------------------------

HRESULT CUzp::get_SRC(BSTR* src) {
    // The caller gets a copy to free, or null when no SRC is set. What comes back is the stored
    // form, after put_SRC joined a relative path to the page's.
    if (!src) return E_POINTER;
    *src = mSrc ? SysAllocStringLen(mSrc, SysStringLen(mSrc)) : nullptr;
    return S_OK;
}

// Settles the full URL, stores it, and then does one of three things: restarts a running control,
// loads into a scene that has no world started, or just keeps the URL for onCreate to load later.
HRESULT CUzp::put_SRC(BSTR src) {
    HWND window = mWindow.load();
    ZpLog::postTrace(window ? "Uzp::put_SRC: INSTANCE HAS A WINDOW !!!\n\n"
                            : "Uzp::put_SRC: INSTANCE RUNNING WITHOUT A WINDOW !!!\n\n");
    std::string text = narrow(src);
    // The comparison comes before the join, and mSrc holds the joined form, so it is the full
    // stored text that counts as the same world.
    if (mScene && text == narrow(mSrc)) {
        // The same world while it is still being built: nothing to do. A built or failed
        // world loads again.
        ZpSceneAPI* api = mScene->getSceneAPI();
        if (api && api->waitForWorld(0, 1) == kWorldStillBuilding) return S_OK;
    }
    // A scheme or an absolute path stands; only a relative path is joined to the page's.
    bool relative = !text.empty() && ZuUrl::scheme(text).empty() && text[0] != '/' && text[0] != '\\' &&
                    !(text.size() > 2 && text[1] == ':' && (text[2] == '\\' || text[2] == '/'));
    IMoniker* page = nullptr;
    // ONLYIFTHERE asks for a moniker that exists already and has none made. If the container gives
    // none, the relative text stands as it is.
    if (relative && mSite &&
        SUCCEEDED(mSite->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_CONTAINER, &page)) && page) {
        IBindCtx* context = nullptr;
        LPOLESTR name = nullptr;
        if (SUCCEEDED(CreateBindCtx(0, &context)) && context &&
            SUCCEEDED(page->GetDisplayName(context, nullptr, &name)) && name) {
            std::string display = ZcText::narrow(name);
            ZpLog::postTrace("Uzp::put_SRC: container moniker '%s'\n", display.c_str());
            size_t slash = display.rfind('/'), backslash = display.rfind('\\');
            // npos is the largest size_t, so a plain max would choose the separator that is
            // missing; max is used only when both kinds occur.
            size_t separator = slash == std::string::npos ? backslash
                               : backslash == std::string::npos ? slash
                                                                 : std::max(slash, backslash);
            // Keeps the page's path up to and including its last separator: "dir/page.html" and
            // "a.wrl" give "dir/a.wrl". A name without a separator changes nothing.
            if (separator != std::string::npos) text = display.substr(0, separator + 1) + text;
            // GetDisplayName allocates the name for its caller, who frees it with the COM
            // allocator.
            CoTaskMemFree(name);
        }
        if (context) context->Release();
        page->Release();
    }
    SysFreeString(mSrc);
    // text is a copy made earlier, so freeing the old value cannot touch it. A null src is stored
    // as null, an empty one as an empty string; neither names a world.
    mSrc = src ? allocate(text) : nullptr;
    // mStarted is set only while a scene exists, and closeScene clears it, so closeScene has a
    // scene to work on here. The new SRC must be stored by now, because onCreate reads it back
    // through loadWorld.
    if (mStarted && window) {
        ZpLog::postTrace("New SRC URL set on running control.  Restarting...");
        closeScene();
        onCreate();
    } else if (mScene && mView) {
        // The scene was made while SRC was empty, so it can take the world without being rebuilt.
        loadWorld();
        mStarted = !text.empty();
    }
    return S_OK;
}

HRESULT CUzp::get_VisibleUI(BSTR* visible) {
    if (!visible) return E_POINTER;
    *visible = allocate(mVisibleUI.load() ? "TRUE" : "FALSE");
    return S_OK;
}

HRESULT CUzp::put_VisibleUI(BSTR visible) {
    // Null is accepted and changes nothing, while text other than true or false, in whatever case,
    // is refused and leaves the setting alone.
    if (!visible) return S_OK;
    std::string text = narrow(visible);
    if (strcasecmp(text.c_str(), "false") == 0) {
        mVisibleUI.store(0);
    } else if (strcasecmp(text.c_str(), "true") == 0) {
        mVisibleUI.store(1);
    } else {
        return fail(E_INVALIDARG, "VisibleUI takes true or false");
    }
    return S_OK;
}

HRESULT CUzp::get_vrml_background_color(BSTR* color) {
    if (!color) return E_POINTER;
    char text[16];
    // Plain hex without '#' or leading zeros: a colour set as "#00ff00" reads back as "ff00".
    // Eight digits and the ending NUL fit well within the buffer.
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(mBackgroundColor.load()));
    *color = allocate(text);
    return S_OK;
}

HRESULT CUzp::put_vrml_background_color(BSTR color) {
    std::string text = narrow(color);
    unsigned value = 0;
    // Text without '#' or a hex digit after it keeps the old colour, and the caller still gets
    // S_OK. Reading stops at the first character that is not hex, so "#12zz" stores 0x12.
    if (text.size() > 1 && text[0] == '#' && std::sscanf(text.c_str() + 1, "%x", &value) == 1)
        mBackgroundColor.store(static_cast<int32_t>(value));
    return S_OK;
}

HRESULT CUzp::getVrmlExBrowser(IUnknown** browser) {
    if (!browser) return E_POINTER;
    *browser = nullptr;
    // One browser object serves all callers until onCreate makes a new scene. mBrowser holds a
    // reference of its own, and each caller gets another to release.
    if (mBrowser) {
        mBrowser->AddRef();
        *browser = mBrowser;
        return S_OK;
    }
    // Without a scene there is no world to drive.
    if (!mScene) return E_FAIL;
    // Loaded once per control. If a later step fails, the library stays, and the next call goes on
    // from there.
    if (!mAuthoring) {
        mAuthoring = LoadLibraryA("hv10_rorara.dll");
        if (!mAuthoring) {
            ZpLog::postError(0xc00006d5u, "Halvorn Player COM EAI Interface library failed to load or not found.");
            return E_FAIL;
        }
    }
    auto create = reinterpret_cast<VrmlExCreateBrowserProc>(GetProcAddress(mAuthoring, "CreateVrmlExBrowser"));
    if (!create) {
        ZpLog::postError(0xc00006d6u, "Halvorn Player COM EAI Interface library is outdated/corrupt");
        return E_FAIL;
    }
    // Found once: looking the library up again at every observer call costs more than the
    // rest of the call. The library stays loaded until this control goes.
    mContainer.useObserverCall(reinterpret_cast<VrmlExFireThreadProc>(GetProcAddress(mAuthoring, "ZPComFireThread")));
    mBrowser = create(mScene->getSceneAPI());
    if (!mBrowser) {
        ZpLog::postError(0xc000065eu, "Halvorn Player COM EAI VrmlExBrowser object could not be created.");
        return E_FAIL;
    }
    mBrowser->AddRef();
    *browser = mBrowser;
    return S_OK;
}

// Holds one reference to the current server and gives back the one on the server before it. Null
// ends the registration and answers S_FALSE.
HRESULT CUzp::registerFetchServer(IUZPFetchServer* server) {
    if (mFetchServer) mFetchServer->Release();
    mFetchServer = server;
    if (!server) return S_FALSE;
    server->AddRef();
    return S_OK;
}

// Works on the current scene, so it fails before onCreate has made one and after closeScene.
HRESULT CUzp::stepTime(uint32_t stepSize) {
    if (!mScene) return E_FAIL;
    mScene->stepTime(stepSize);
    return S_OK;
}

// The tempo goes straight to the scene and the control keeps no copy, so a scene made later, as by
// a new SRC, is not given it.
HRESULT CUzp::setTempo(float playSpeed) {
    if (!mScene) return E_FAIL;
    mScene->setTempo(playSpeed);
    return S_OK;
}

HRESULT CUzp::get_CameraPosition(BSTR* camera) {
    if (!camera) return E_POINTER;
    *camera = nullptr;
    if (!mScene) return E_FAIL;
    VbString text;
    // With no camera to report, the caller gets S_FALSE and the null string set above.
    if (mScene->getCamera(0, text) == 0) return S_FALSE;
    *camera = allocate(text.str());
    return S_OK;
}

HRESULT CUzp::put_CameraPosition(BSTR camera) {
    std::string text = narrow(camera);
    // Tested before the scene, so empty text gives S_FALSE even when there is no scene.
    if (text.empty()) return S_FALSE;
    if (!mScene) return E_FAIL;
    return mScene->setCamera(0, VbString(text)) != 0 ? S_OK : S_FALSE;
}

// ---- the object in its container -------------------------------------------------------

HRESULT CUzp::SetClientSite(IOleClientSite* site) {
    // The new reference is taken before the old one is released, so setting the same site again
    // cannot destroy it in between.
    if (site) site->AddRef();
    if (mSite) mSite->Release();
    mSite = site;
    return S_OK;
}

HRESULT CUzp::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = mSite;
    if (mSite) mSite->AddRef();
    return S_OK;
}

// The save option is ignored: closing only deactivates, and the container saves through Save.
HRESULT CUzp::Close(DWORD) {
    InPlaceDeactivate();
    return S_OK;
}

// Activation goes in steps the container expects: ask the site, announce the activation, get the
// parent window and position, then create the window. The window's own creation message builds the
// scene, so nothing here touches it.
HRESULT CUzp::DoVerb(LONG verb, MSG*, IOleClientSite* site, LONG, HWND, const RECT*) {
    if (verb == kVerbHide) return InPlaceDeactivate();
    if (verb != kVerbPrimary && verb != kVerbShow && verb != kVerbUIActivate && verb != kVerbInPlaceActivate)
        return E_NOTIMPL;
    if (mWindow.load()) return S_OK;
    // The site set by SetClientSite comes first; the one passed in serves a container that has set
    // none.
    IOleClientSite* from = mSite ? mSite : site;
    IOleInPlaceSite* inPlace = nullptr;
    if (!from || FAILED(from->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))) || !inPlace)
        return E_FAIL;
    HRESULT hr = inPlace->CanInPlaceActivate();
    HWND parent = nullptr;
    RECT position{}, clip{};
    if (hr == S_OK) hr = inPlace->OnInPlaceActivate();
    if (SUCCEEDED(hr)) hr = inPlace->GetWindow(&parent);
    if (SUCCEEDED(hr)) {
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* document = nullptr;
        OLEINPLACEFRAMEINFO info{};
        info.cb = 20;
        hr = inPlace->GetWindowContext(&frame, &document, &position, &clip, &info);
        // The frame and document come with the position but are not needed here; onCreate asks
        // again for the frame it keeps.
        if (frame) frame->Release();
        if (document) document->Release();
    }
    if (hr == S_FALSE) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        // Set before the window is created, because CreateWindowExA runs WM_CREATE, and so
        // onCreate, before it returns.
        mInPlaceActive = true;
        // The last argument carries the control to windowProc. Taking absolute differences gives a
        // usable size when edges are swapped: left 300 and right 100 make a width of 200.
        CreateWindowExA(0, kWindowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, position.left, position.top,
                        std::abs(position.right - position.left), std::abs(position.bottom - position.top), parent,
                        nullptr, nullptr, this);
        // windowProc stores the handle during WM_CREATE, so an empty mWindow means that creation
        // failed. The container was already told of the activation and has to hear that it ended.
        if (!mWindow.load()) {
            mInPlaceActive = false;
            inPlace->OnInPlaceDeactivate();
            hr = E_FAIL;
        }
    }
    inPlace->Release();
    return hr;
}

HRESULT CUzp::InPlaceDeactivate() {
    if (!mInPlaceActive) return S_OK;
    // Cleared first, so a second call arriving while the window is being destroyed returns at
    // once. Destroying the window closes the scene before the container is notified.
    mInPlaceActive = false;
    if (HWND window = mWindow.load()) DestroyWindow(window);
    IOleInPlaceSite* inPlace = nullptr;
    if (mSite && SUCCEEDED(mSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))) &&
        inPlace) {
        inPlace->OnInPlaceDeactivate();
        inPlace->Release();
    }
    return S_OK;
}

HRESULT CUzp::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }

HRESULT CUzp::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_Hvp;
    return S_OK;
}

// Stores the size for GetExtent and Save; the window itself is moved and sized by SetObjectRects.
HRESULT CUzp::SetExtent(DWORD aspect, SIZE* extent) {
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    if (!extent) return E_POINTER;
    mExtent = *extent;
    return S_OK;
}

HRESULT CUzp::GetExtent(DWORD aspect, SIZE* extent) {
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    if (!extent) return E_POINTER;
    *extent = mExtent;
    return S_OK;
}

HRESULT CUzp::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = kMiscStatus;
    return S_OK;
}

HRESULT CUzp::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = mWindow.load();
    return *window ? S_OK : E_FAIL;
}

// The clipping rectangle is not used. Without a window there is nothing to move, and the call
// still succeeds.
HRESULT CUzp::SetObjectRects(const RECT* position, const RECT*) {
    if (!position) return E_POINTER;
    if (HWND window = mWindow.load())
        MoveWindow(window, position->left, position->top, position->right - position->left,
                   position->bottom - position->top, TRUE);
    return S_OK;
}

HRESULT CUzp::Load(IPropertyBag* bag, IErrorLog* log) {
    if (!bag) return E_POINTER;
    for (const ZxPropertyMapEntry& entry : kUzpPropertyMap) {
        std::u16string name = ZcText::widen(entry.name);
        VARIANT value;
        VariantInit(&value);
        // A property the bag lacks is skipped and keeps its current value.
        if (FAILED(bag->Read(name.c_str(), &value, log))) {
            VariantClear(&value);
            continue;
        }
        HRESULT hr = S_OK;
        // An id of 0 marks one half of the extent, which is no dispatch property. The third letter
        // of the entry's name picks the half: x for the width, anything else for the height. A
        // value that cannot be converted leaves the extent as it was.
        if (entry.id == 0) {
            if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_UI4)))
                (entry.name[2] == 'x' ? mExtent.cx : mExtent.cy) = static_cast<LONG>(value.ulVal);
        } else {
            // Through the dispatch interface, as a page's script would set it.
            DISPID named = DISPID_PROPERTYPUT;
            // COM wants the new value of a property passed as an argument named
            // DISPID_PROPERTYPUT, hence one argument of which one is named.
            DISPPARAMS parameters{&value, &named, 1, 1};
            hr = Invoke(entry.id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &parameters, nullptr, nullptr, nullptr);
        }
        VariantClear(&value);
        // The first property that refuses its value ends the load; those set before it stay set.
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Walks the same map as Load, so what is written here can be read back there. Both flags are
// ignored: the whole map is written each time.
HRESULT CUzp::Save(IPropertyBag* bag, BOOL, BOOL) {
    if (!bag) return E_POINTER;
    for (const ZxPropertyMapEntry& entry : kUzpPropertyMap) {
        std::u16string name = ZcText::widen(entry.name);
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = S_OK;
        if (entry.id == 0) {
            value.vt = VT_UI4;
            value.ulVal = static_cast<ULONG>(entry.name[2] == 'x' ? mExtent.cx : mExtent.cy);
        } else {
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            hr = Invoke(entry.id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
        }
        if (SUCCEEDED(hr)) hr = bag->Write(name.c_str(), &value);
        // Cleared before the result is tested, so a string in it is freed on failure too.
        VariantClear(&value);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CUzp::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    return ZcConnectionPoint::find({&mEvents}, iid, point);
}

HRESULT CUzp::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    // The caller frees this array with CoTaskMemFree, as showPropertyPages does.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->cElems = 1;
    pages->pElems[0] = CLSID_HvpProp;
    return S_OK;
}

void CUzp::showPropertyPages(HWND owner) {
    CAUUID pages{};
    if (FAILED(GetPages(&pages))) return;
    // The control stays alive while its frame is open, even if its container lets go.
    IUnknown* self = controlUnknown();
    self->AddRef();
    std::u16string caption = ZcText::widen(kUserType);
    HRESULT hr = OleCreatePropertyFrame(owner, 0, 0, caption.c_str(), 1, &self, pages.cElems, pages.pElems, 0, 0,
                                        nullptr);
    if (FAILED(hr)) ZpLog::postTrace("CUzp: the property pages could not be shown (0x%08x)\n", unsigned(hr));
    CoTaskMemFree(pages.pElems);
    self->Release();
}

// The interface asked about makes no difference: both options are reported as supported and
// enabled.
HRESULT CUzp::GetInterfaceSafetyOptions(REFIID, DWORD* supported, DWORD* enabled) {
    if (!supported || !enabled) return E_POINTER;
    *supported = *enabled = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    return S_OK;
}

HRESULT CUzp::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IID_IUzp ? S_OK : S_FALSE; }

// ---- the player's host -----------------------------------------------------------------

IZxPlayerHost::WorldState CUzp::worldState() { return mStreams.worldState(); }

// Takes effect at the next onCreate; a scene already open keeps its view. The context is kept as a
// bare pointer, so it must last as long as scenes may still be made with it.
void CUzp::setWindowlessView(ZpView* (*make)(void*, ZpView*), void* context) {
    mMakeView = make;
    mMakeViewContext = context;
}

uint32_t CUzp::instanceCount() { return gInstances ? uint32_t(gInstances->size()) : 0; }

// Null without a scene, so a caller has no receiver to feed once closeScene has detached it.
ZpStreamReceiver* CUzp::sceneStreams() { return mStreams.scene() ? &mStreams : nullptr; }

// Clears what loadWorld set, so those waiting for a world do not wait for one that will not come.
void CUzp::noWorldExpected() {
    if (!mScene) return;
    if (ZpSceneAPI* api = mScene->getSceneAPI()) api->setWorldExpected(0);
}

std::string CUzp::sourceUrl() { return narrow(mSrc); }

void CUzp::loadWorld() {
    // Waiters for the world (the authoring browser's calls) wait while SRC is on its way;
    // a failed or empty load clears this again.
    if (!sourceUrl().empty())
        if (ZpSceneAPI* api = mScene->getSceneAPI()) api->setWorldExpected(1);
    // Started after the flag is set: a load that fails at once clears the flag, and setting it
    // afterwards would leave it on.
    mDownloads.startLoading();
}

// ---- the window ------------------------------------------------------------------------

LRESULT CUzp::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        // A WM_CREATE sent again later carries no control: the window keeps its own.
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        if (auto* made = create ? static_cast<CUzp*>(create->lpCreateParams) : nullptr) {
            // From here on each message finds its control through the window's user data. The
            // handle is stored before the message is processed because onCreate reads it.
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
            made->mWindow.store(window);
        }
    }
    auto* self = reinterpret_cast<CUzp*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Windows sends some messages before WM_CREATE, and others after WM_DESTROY; no control is
    // attached then, so they get default handling.
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    LRESULT result = 0;
    bool handled = self->processWindowMessage(window, message, wParam, lParam, result, 0);
    // Detached only after the message was processed, so the control still has its handle while
    // onDestroy runs.
    if (message == WM_DESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self->mWindow.store(nullptr);
    }
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

bool CUzp::processWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                DWORD mapId) {
    result = 0;
    // This window has a single message map, number 0.
    if (mapId != 0) {
        ZpLog::postTrace("Invalid message map ID (%i)\n", int(mapId));
        return false;
    }
    switch (message) {
    case WM_CREATE:
        onCreate();
        return true;
    case WM_DESTROY:
        onDestroy();
        return true;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        // A caller may send its own device context in wParam, which is drawn on directly.
        // Otherwise BeginPaint supplies one and also marks the area as painted; without that
        // Windows would keep sending WM_PAINT.
        HDC dc = reinterpret_cast<HDC>(wParam);
        bool began = false;
        if (!dc) {
            dc = BeginPaint(window, &paint);
            began = true;
        }
        if (dc) {
            RECT bounds{};
            GetClientRect(window, &bounds);
            onDraw(dc, bounds);
        }
        if (began) EndPaint(window, &paint);
        return true;
    }
    case WM_SETCURSOR:
        // Counts as handled, so the default procedure does not put the class's arrow back over the
        // current cursor.
        return true;
    case WM_RBUTTONUP:
        if (wParam & MK_CONTROL) {
            showPropertyPages(window);
            result = 0;
        } else {
            // The container's context menu does not appear.
            result = 1;
        }
        return true;
    default:
        break;
    }
    // The container's own messages never reach the view; answering false still passes them to the
    // default procedure.
    if (mContainer.handleMessage(message, wParam, lParam)) return false;
    if (mScene && mView) {
        ZpHostMessage host(message, wParam, lParam);
        // The view's answer is read as signed: zero or more means handled, a negative one leaves
        // the message to the default procedure.
        if (static_cast<int32_t>(mView->handleHostMessage(&host)) >= 0) return true;
    }
    return false;
}

// Asks the container whether it is running or designing. No site, no dispatch interface or no
// usable answer counts as running, so a plain host still gets its world.
bool CUzp::userMode() {
    IDispatch* ambient = nullptr;
    if (!mSite || FAILED(mSite->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient))) || !ambient)
        return true;
    VARIANT value;
    VariantInit(&value);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    HRESULT hr =
        ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    ambient->Release();
    bool user = true;
    // The container may answer in another type, so the value is converted first. True is -1 as a
    // VARIANT_BOOL, hence the test against 0.
    if (SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BOOL))) user = value.boolVal != 0;
    VariantClear(&value);
    return user;
}

void CUzp::onCreate() {
    ZpLog::postTrace("CUzp::OnCreate\n");
    HWND window = mWindow.load();
    IOleInPlaceSite* inPlace = nullptr;
    // The frame is fetched once and kept until the destructor, so a restart by put_SRC does not
    // ask again.
    if (!mFrame && mSite &&
        SUCCEEDED(mSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))) && inPlace) {
        HWND siteWindow = nullptr;
        if (SUCCEEDED(inPlace->GetWindow(&siteWindow))) {
            IOleInPlaceUIWindow* document = nullptr;
            RECT position{}, clip{};
            OLEINPLACEFRAMEINFO info{};
            info.cb = 20;
            IOleInPlaceFrame* frame = nullptr;
            if (SUCCEEDED(inPlace->GetWindowContext(&frame, &document, &position, &clip, &info))) mFrame = frame;
            else if (frame) frame->Release();
            if (document) document->Release();
        }
        inPlace->Release();
    }
    RECT client{};
    GetClientRect(window, &client);
    // A further call while a scene is open leaves it alone.
    if (mScene && mView) return;
    // mListed outlives the scene, so restarts do not list the control twice.
    if (gInstances && !mListed) {
        gInstances->push_back({window, this});
        mListed = true;
    }
    // Without the engine there is nothing to open; in design mode no world either.
    ZpApp* app = application();
    if (!app || !userMode()) return;
    mScene = app->newScene(&mContainer, 0);
    if (!mScene) return;
    // This browser was made for an earlier scene. Letting go of it makes getVrmlExBrowser create
    // one for the new scene.
    if (mBrowser) {
        mBrowser->Release();
        mBrowser = nullptr;
    }
    // The replacement is attached before mView is read, so the control never holds the view that
    // was replaced.
    if (mMakeView) mScene->attachView(mMakeView(mMakeViewContext, mScene->getView()));
    mView = mScene->getView();
    // Streams and downloads learn of the scene before the world is requested, so that what arrives
    // has somewhere to go.
    mStreams.setScene(mScene);
    mDownloads.sceneArrived();
    if (!mMakeView) attachPlayerWindow(client);
    // The world is requested even when the view has no windows.
    loadWorld();
    mStarted = !sourceUrl().empty();
}

bool CUzp::attachPlayerWindow(const RECT& client) {
    if (!mView) return false;
    ZpWindowInfo info(client.left, client.top, std::abs(client.right - client.left),
                      std::abs(client.bottom - client.top), mWindow.load());
    ZpLog::postTrace("WINDOW left = %d\nright = %d\ntop = %d\nbottom = %d\n", int(client.left), int(client.right),
                     int(client.top), int(client.bottom));
    return mView->createWindows(&info) >= 0;
}

void CUzp::onDestroy() {
    ZpLog::postTrace("CUzp::OnDestroy\n");
    // closeScene drops the queued messages too; the call below also covers a window that had no
    // scene.
    if (mScene && mView) closeScene();
    // What is still queued for the window is freed with it.
    mContainer.windowGone();
}

// Needs a scene, which its callers make sure of. New work is stopped first, then the scene, then
// what is still on its way to it, and the view goes last.
void CUzp::closeScene() {
    // The page may keep the browser and its node objects: they let go of the scene first.
    if (mBrowser && mAuthoring)
        if (auto detach = reinterpret_cast<VrmlExDetachBrowserProc>(GetProcAddress(mAuthoring, "DetachVrmlExBrowser")))
            detach(mBrowser);
    // Told before the shutdown, so that downloads do not deliver into a scene that is closing.
    mDownloads.sceneGone();
    mScene->shutdown();
    // Nothing reaches the scene from here on; what its thread posted is dropped.
    mStreams.setScene(nullptr);
    mContainer.windowGone();
    if (mView) mView->destroyWindows();
    // The view's windows are gone by now, and the scene pointer is still needed for this call, so
    // it is cleared afterwards.
    mScene->deleteView(mView);
    mScene = nullptr;
    mView = nullptr;
    // Until onCreate or a load sets it again, a new SRC does not attempt a restart.
    mStarted = false;
}

void CUzp::onDraw(HDC dc, const RECT& bounds) {
    // In design mode there is no world, so a frame with a centred line of text stands in for it.
    if (!userMode()) {
        Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
        RECT text = bounds;
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, kDesignModeText, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        return;
    }
    if (mView) {
        // The view gets the address of the caller's rectangle, which lasts only for this call, so
        // it has to be used before handleHostMessage returns.
        ZpHostMessage paint(WM_PAINT, reinterpret_cast<uintptr_t>(dc), reinterpret_cast<intptr_t>(&bounds));
        mView->handleHostMessage(&paint);
        return;
    }
    // Running but without a view, for example when no application could be started: the area is
    // plain white.
    FillRect(dc, &bounds, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}
