#pragma once
// The player control's type library AXHVPLib 1.0: its classes, its interfaces in slot order
// and every identifier they carry, as pages, hosts and the registration scripts use them.
// The identifiers were minted once and never change. Also the control's private host
// interface, which only the player's own host asks for.
#include <cstdint>

#include "ZcDispatch.h"
#include "ZcVariant.h"

class ZpScene;
class ZpView;

using OLE_COLOR = uint32_t;

inline constexpr GUID LIBID_AXHVPLib{0x980D256B, 0x9AC4, 0x463C, {0x9E, 0x71, 0x92, 0x9A, 0xED, 0x66, 0x1A, 0xD4}};
inline constexpr CLSID CLSID_Hvp{0x67C03F5D, 0x98FC, 0x47DD, {0x9A, 0x23, 0x25, 0x74, 0x7F, 0x22, 0x88, 0xEE}};
inline constexpr CLSID CLSID_HvpProp{0xEAB25D7A, 0xDF1A, 0x4883, {0x95, 0x43, 0x87, 0xE8, 0x5C, 0x70, 0x34, 0xBC}};
inline constexpr IID IID_IUzp{0xA674FE83, 0x986D, 0x4F54, {0xAF, 0xE4, 0x58, 0x3C, 0xA3, 0xD4, 0xF5, 0x2E}};
inline constexpr IID IID_IUzp2{0xF9C53A81, 0xD232, 0x4B61, {0x8B, 0xA0, 0x18, 0xA1, 0x8C, 0xF4, 0xC9, 0x16}};
inline constexpr IID IID_IUZPReserved{0x44FF9DDC, 0xBDBC, 0x45BD, {0xA6, 0x68, 0xEC, 0x68, 0xA8, 0x79, 0x8C, 0x2B}};
inline constexpr IID DIID__AxHvpEvents{0x28CBD3BF, 0x5159, 0x4851, {0xA0, 0xAB, 0x15, 0xEE, 0xA5, 0x8C, 0x61, 0x4C}};
inline constexpr IID IID_IUZPFetchServer{0x3C1E5A70, 0x6D2B, 0x4B8F, {0x9E, 0x14, 0x52, 0xA7, 0x0C, 0x3D, 0x81, 0x6F}};
inline constexpr IID IID_IUZPFetchClient{0x3C1E5A71, 0x6D2B, 0x4B8F, {0x9E, 0x14, 0x52, 0xA7, 0x0C, 0x3D, 0x81, 0x6F}};
inline constexpr IID IID_IZxPlayerHost{0x5B24784A, 0x2DFF, 0x46EB, {0xA7, 0xCE, 0x28, 0x25, 0x2D, 0xDB, 0xBC, 0x13}};

// The same identifiers as registry text.
#define ZX_LIBID_AXHVPLIB "{980D256B-9AC4-463c-9E71-929AED661AD4}"
#define ZX_CLSID_HVP "{67C03F5D-98FC-47DD-9A23-25747F2288EE}"
#define ZX_CLSID_HVPPROP "{EAB25D7A-DF1A-4883-9543-87E85C7034BC}"

inline constexpr const char* kHvpProgId = "Halvorn.HalvornPlayer";

// Events of _AxHvpEvents (declared, never fired).
inline constexpr DISPID DISPID_ClickIn = 1;
inline constexpr DISPID DISPID_ClickOut = 2;

class IUZPFetchClient : public IUnknown {
public:
    virtual HRESULT OnStartBinding(HRESULT status) = 0;
    // size bytes at pBytes; totalRead: the bytes the server delivered before this block.
    virtual HRESULT OnDataAvailable(ULONG size, ULONG totalRead, BSTR mimeType, unsigned char* bytes,
                                    IUnknown* dataCustom) = 0;
    virtual HRESULT OnStopBinding(HRESULT result) = 0;
};

// The page's fetch server: a page that registers one receives every download the world
// asks for and feeds the bytes back through the client.
class IUZPFetchServer : public IUnknown {
public:
    virtual HRESULT Download(IUZPFetchClient* client, BSTR url, IUnknown* dataCustom, short relative) = 0;
};

// Stock properties put before get; the control's own get before put.
class IUzp : public IDispatch {
public:
    virtual HRESULT put_BackColor(OLE_COLOR color) = 0;
    virtual HRESULT get_BackColor(OLE_COLOR* color) = 0;
    virtual HRESULT put_BackStyle(int32_t style) = 0;
    virtual HRESULT get_BackStyle(int32_t* style) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL enabled) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT get_Window(int32_t* window) = 0;
    virtual HRESULT put_MousePointer(int32_t pointer) = 0;
    virtual HRESULT get_MousePointer(int32_t* pointer) = 0;
    virtual HRESULT put_Valid(VARIANT_BOOL valid) = 0;
    virtual HRESULT get_Valid(VARIANT_BOOL* valid) = 0;
    virtual HRESULT get_SRC(BSTR* src) = 0;
    virtual HRESULT put_SRC(BSTR src) = 0;
    virtual HRESULT get_VisibleUI(BSTR* visible) = 0;
    virtual HRESULT put_VisibleUI(BSTR visible) = 0;
};

class IUzp2 : public IUzp {
public:
    virtual HRESULT getVrmlExBrowser(IUnknown** browser) = 0;
    virtual HRESULT get_vrml_background_color(BSTR* color) = 0;
    virtual HRESULT put_vrml_background_color(BSTR color) = 0;
    virtual HRESULT registerFetchServer(IUZPFetchServer* server) = 0;

    // Late-bound callers pass the server as an IUnknown; not a slot of the interface.
    HRESULT registerFetchServerObject(IUnknown* object) {
        IUZPFetchServer* server = nullptr;
        if (object && FAILED(object->QueryInterface(IID_IUZPFetchServer, reinterpret_cast<void**>(&server))))
            return E_INVALIDARG;
        HRESULT hr = registerFetchServer(server);
        if (server) server->Release();
        return hr;
    }
};

// World time by hand: setTempo(0) stops the world's clock, and each stepTime then moves it
// forward by stepSize milliseconds, so a host sees exactly the events of the time it steps.
class IUZPReserved : public IUnknown {
public:
    virtual HRESULT stepTime(uint32_t stepSize) = 0;
    // 1.0 normal, 0 stopped.
    virtual HRESULT setTempo(float playSpeed) = 0;
    virtual HRESULT get_CameraPosition(BSTR* camera) = 0;
    virtual HRESULT put_CameraPosition(BSTR camera) = 0;
};

// What the player's own host reaches through the control (never a page): the scene and
// view of the control's window, and how its world's download went. User-interface thread.
class IZxPlayerHost : public IUnknown {
public:
    enum WorldState : int32_t { kNotOpened = 0, kReceiving = 1, kArrived = 2, kFailed = 3 };
    // Null while the control has no window (or no engine).
    virtual ZpScene* scene() = 0;
    virtual ZpView* view() = 0;
    // The fate of the current scene's first stream, its world.
    virtual WorldState worldState() = 0;
    // Downloads started and not yet ended.
    virtual uint32_t activeDownloads() = 0;
    // Scenes made from now on get make(context, replaced) as their view and no windows:
    // runs that draw nothing. replaced is the view the scene came with, deleted afterwards
    // (what its dashboard holds can be taken from it first). Null make: views with windows.
    virtual void setWindowlessView(ZpView* (*make)(void* context, ZpView* replaced), void* context) = 0;
    // Controls of the process that have an entry in the instance list.
    virtual uint32_t instanceCount() = 0;
    // While the current scene's world loads: the bytes of it received so far, and the
    // other files it asked for that arrived whole.
    virtual uint64_t worldBytes() = 0;
    virtual uint32_t filesReceived() = 0;
};
