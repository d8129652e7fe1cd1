#pragma once
// The player control: one instance shows one world in a window of its own inside its
// container's window. It opens a scene and its view when that window is created, takes SRC
// and the page's parameters, hands out the authoring browser and tears everything down when
// the window or the control goes. Everything runs on the thread that created it, but for
// the container slots the engine calls from its own threads.
#include <atomic>
#include <cstdint>
#include <string>

#include "AXHVPLib.h"
#include "ZcConnectionPoint.h"
#include "ZcDispatchTable.h"
#include "ZcOleControl.h"
#include "ZcPropertyPages.h"
#include "ZxControlParts.h"
#include "ZxDownloads.h"
#include "ZxHeadContainer.h"
#include "ZxWorldStreams.h"

class IVrmlExBrowser;
class ZpScene;
class ZpView;

using UzpMembers = ZcMembers<IUzp2>;
// Stock properties first, as the type library lists them.
inline constexpr ZcDispatchMember kUzpMembers[] = {
    UzpMembers::put<&IUzp::put_BackColor, VT_UI4>("BackColor", -501),
    UzpMembers::get<&IUzp::get_BackColor, VT_UI4>("BackColor", -501),
    UzpMembers::put<&IUzp::put_BackStyle, VT_I4>("BackStyle", -502),
    UzpMembers::get<&IUzp::get_BackStyle, VT_I4>("BackStyle", -502),
    UzpMembers::put<&IUzp::put_Enabled, VT_BOOL>("Enabled", -514),
    UzpMembers::get<&IUzp::get_Enabled, VT_BOOL>("Enabled", -514),
    UzpMembers::get<&IUzp::get_Window, VT_I4>("Window", -515),
    UzpMembers::put<&IUzp::put_MousePointer, VT_I4>("MousePointer", -521),
    UzpMembers::get<&IUzp::get_MousePointer, VT_I4>("MousePointer", -521),
    UzpMembers::put<&IUzp::put_Valid, VT_BOOL>("Valid", -524),
    UzpMembers::get<&IUzp::get_Valid, VT_BOOL>("Valid", -524),
    UzpMembers::get<&IUzp::get_SRC, VT_BSTR>("SRC", 1),
    UzpMembers::put<&IUzp::put_SRC, VT_BSTR>("SRC", 1),
    UzpMembers::get<&IUzp::get_VisibleUI, VT_BSTR>("VisibleUI", 2),
    UzpMembers::put<&IUzp::put_VisibleUI, VT_BSTR>("VisibleUI", 2),
    UzpMembers::method<&IUzp2::getVrmlExBrowser>("getVrmlExBrowser", 3, {VT_BYREF | VT_UNKNOWN}),
    UzpMembers::get<&IUzp2::get_vrml_background_color, VT_BSTR>("vrml_background_color", 4),
    UzpMembers::put<&IUzp2::put_vrml_background_color, VT_BSTR>("vrml_background_color", 4),
    UzpMembers::method<&IUzp2::registerFetchServerObject>("registerFetchServer", 5, {VT_UNKNOWN}),
};

// The persisted properties in map order: a later alias overrides an earlier one.
struct ZxPropertyMapEntry {
    const char* name;
    DISPID id;  // 0: the extent (_cx, _cy)
};
inline constexpr ZxPropertyMapEntry kUzpPropertyMap[] = {
    {"_cx", 0},
    {"_cy", 0},
    {"SRC", 1},
    {"KVR_SPLASHSCREEN", 2},
    {"KVR_DASHBOARD", 2},
    {"VRML_SPLASHSCREEN", 2},
    {"VRML_DASHBOARD", 2},
    {"VisibleUI", 2},
    {"KVR-SPLASHSCREEN", 2},
    {"KVR-DASHBOARD", 2},
    {"VRML-SPLASHSCREEN", 2},
    {"VRML-DASHBOARD", 2},
    {"VRML-BACKGROUND-COLOR", 4},
    {"vrml-background-color", 4},
};

class CUzp : public ZcDispatchImpl<IUzp2, kUzpMembers>,
             public IUZPReserved,
             public IOleObject,
             public IOleInPlaceObject,
             public IOleControl,
             public IPersistPropertyBag,
             public IConnectionPointContainer,
             public ISpecifyPropertyPages,
             public IObjectSafety,
             public ISupportErrorInfo,
             public IZxPlayerHost,
             private ZxControlParts {
public:
    static constexpr const char* kWindowClass = "HalvornPlayerControl";
    static constexpr const char* kDesignModeText = "Halvorn Player 1.0 Design Mode";
    // The class's name for users; the property frame's caption starts with it.
    static constexpr const char* kUserType = "HalvornPlayer Control";

    CUzp();
    virtual ~CUzp();
    void* queryOwn(REFIID iid);

    // Library attach and detach: the engine, the window class and the instance list.
    static void processAttach();
    static void processDetach();

    // IUzp
    HRESULT put_BackColor(OLE_COLOR color) override;
    HRESULT get_BackColor(OLE_COLOR* color) override;
    HRESULT put_BackStyle(int32_t style) override;
    HRESULT get_BackStyle(int32_t* style) override;
    HRESULT put_Enabled(VARIANT_BOOL enabled) override;
    HRESULT get_Enabled(VARIANT_BOOL* enabled) override;
    HRESULT get_Window(int32_t* window) override;
    HRESULT put_MousePointer(int32_t pointer) override;
    HRESULT get_MousePointer(int32_t* pointer) override;
    HRESULT put_Valid(VARIANT_BOOL valid) override;
    HRESULT get_Valid(VARIANT_BOOL* valid) override;
    HRESULT get_SRC(BSTR* src) override;
    HRESULT put_SRC(BSTR src) override;
    HRESULT get_VisibleUI(BSTR* visible) override;
    HRESULT put_VisibleUI(BSTR visible) override;
    // IUzp2
    HRESULT getVrmlExBrowser(IUnknown** browser) override;
    HRESULT get_vrml_background_color(BSTR* color) override;
    HRESULT put_vrml_background_color(BSTR color) override;
    HRESULT registerFetchServer(IUZPFetchServer* server) override;
    // IUZPReserved
    HRESULT stepTime(uint32_t stepSize) override;
    HRESULT setTempo(float playSpeed) override;
    HRESULT get_CameraPosition(BSTR* camera) override;
    HRESULT put_CameraPosition(BSTR camera) override;

    // IOleObject
    HRESULT SetClientSite(IOleClientSite* site) override;
    HRESULT GetClientSite(IOleClientSite** site) override;
    HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT Close(DWORD saveOption) override;
    HRESULT SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    HRESULT DoVerb(LONG verb, MSG* message, IOleClientSite* site, LONG index, HWND parent,
                   const RECT* position) override;
    HRESULT EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    HRESULT Update() override { return S_OK; }
    HRESULT IsUpToDate() override { return S_OK; }
    HRESULT GetUserClassID(CLSID* clsid) override;
    HRESULT GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    HRESULT SetExtent(DWORD aspect, SIZE* extent) override;
    HRESULT GetExtent(DWORD aspect, SIZE* extent) override;
    HRESULT Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
    HRESULT SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleInPlaceObject
    HRESULT GetWindow(HWND* window) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT InPlaceDeactivate() override;
    HRESULT UIDeactivate() override { return S_OK; }
    HRESULT SetObjectRects(const RECT* position, const RECT* clip) override;
    HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }

    // IOleControl: no accelerators or mnemonics outside a browser's HTML engine.
    HRESULT GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
    HRESULT OnMnemonic(MSG*) override { return E_NOTIMPL; }
    HRESULT OnAmbientPropertyChange(DISPID) override { return S_OK; }
    HRESULT FreezeEvents(BOOL) override { return S_OK; }

    // IPersistPropertyBag
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
    HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;

    // IConnectionPointContainer: _AxHvpEvents, never fired.
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pages) override;
    // The property frame of the control's pages, owned by owner, with the control as its object.
    void showPropertyPages(HWND owner);

    // IObjectSafety
    HRESULT GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
    HRESULT SetInterfaceSafetyOptions(REFIID, DWORD, DWORD) override { return S_OK; }

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

    // IZxPlayerHost
    ZpScene* scene() override { return mScene; }
    ZpView* view() override { return mView; }
    WorldState worldState() override;
    uint32_t activeDownloads() override { return uint32_t(mDownloads.activeCount()); }
    uint64_t worldBytes() override { return mStreams.worldBytes(); }
    uint32_t filesReceived() override { return mStreams.filesReceived(); }
    void setWindowlessView(ZpView* (*make)(void* context, ZpView* replaced), void* context) override;
    uint32_t instanceCount() override;

    // The window's messages; true when handled, with its result.
    bool processWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId);

private:
    // ZxControlParts
    HWND controlWindow() override { return mWindow.load(); }
    IOleClientSite* clientSite() override { return mSite; }
    IUnknown* controlUnknown() override { return static_cast<IUzp2*>(this); }
    IOleInPlaceFrame* inPlaceFrame() override { return mFrame; }
    ZpStreamReceiver* sceneStreams() override;
    void noWorldExpected() override;
    IUZPFetchServer* fetchServer() override { return mFetchServer; }
    std::string sourceUrl() override;
    bool visibleUI() override { return mVisibleUI.load() != 0; }
    int32_t backgroundColor() override { return mBackgroundColor.load(); }

    static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onCreate();
    void onDestroy();
    // Shuts the scene down and deletes it with its view (the authoring browser is told first).
    void closeScene();
    bool attachPlayerWindow(const RECT& client);
    // Asks for the world of SRC, if any.
    void loadWorld();
    void onDraw(HDC dc, const RECT& bounds);
    // The ambient user mode: false only when the container says design mode.
    bool userMode();
    HRESULT fail(HRESULT hr, const char* description);

    ZpScene* mScene = nullptr;
    ZpView* mView = nullptr;
    std::atomic<HWND> mWindow{nullptr};
    bool mListed = false;
    bool mStarted = false;
    BSTR mSrc = nullptr;
    std::atomic<uint32_t> mVisibleUI{1};
    HMODULE mAuthoring = nullptr;
    IVrmlExBrowser* mBrowser = nullptr;
    IOleInPlaceFrame* mFrame = nullptr;
    std::atomic<int32_t> mBackgroundColor{-1};
    IUZPFetchServer* mFetchServer = nullptr;
    IOleClientSite* mSite = nullptr;
    bool mInPlaceActive = false;
    SIZE mExtent{2540, 2540};
    ZpView* (*mMakeView)(void*, ZpView*) = nullptr;
    void* mMakeViewContext = nullptr;
    // Stock properties: stored, redrawn, no effect on the player.
    OLE_COLOR mBackColor = 0;
    int32_t mBackStyle = 1;
    VARIANT_BOOL mEnabled = VARIANT_TRUE;
    int32_t mMousePointer = 0;
    VARIANT_BOOL mValid = VARIANT_TRUE;

    ZxDownloads mDownloads{*this};
    ZxHeadContainer mContainer{*this, mDownloads};
    ZxWorldStreams mStreams;
    ZcConnectionPoint mEvents;
};
