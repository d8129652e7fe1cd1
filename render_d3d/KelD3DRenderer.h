#pragma once
// The device layer of one render view: it owns every DirectDraw and Direct3D object of the
// view and all drawing of the back-end reaches the device through it. It draws windowed
// into an off-screen back buffer the size of the client area and copies the visible part
// of it to the window's part of the screen; it chooses between the hardware and the
// software device and moves between them when video memory runs out.
//
// Operations that need the device (the frame bracket, clear, the state setters, the
// projection, drawing, textures, bitmaps, present) do nothing and answer false or E_FAIL
// until the layer is ready: a view may go on after a failed init.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KelD3DDeviceRecord.h"
#include "KelD3DRegistry.h"
#include "KelD3DStateCache.h"
#include "ZxDirect3D.h"

class KelD3DBitmapSurface;
class KelD3DTexture;
class KelErrorCallback;
class KelView;

class KelD3DRenderer {
public:
    // Readiness bits.
    static constexpr uint32_t kInterfacesMade = 1;
    static constexpr uint32_t kPrimaryMade = 2;
    static constexpr uint32_t kDeviceMade = 4;
    static constexpr uint32_t kLayoutStale = 32;

    // init's answers.
    static constexpr int kInitOk = 0;
    static constexpr int kInitFailed = 999;

    // Set-up failures reported to the owner's error callback, severity 3.
    static constexpr int kNoDirectX5 = 101;
    static constexpr int kNoInterfaces = 102;
    static constexpr int kNoPrimarySurface = 103;
    static constexpr int kNoRenderSurfaces = 104;
    static constexpr int kNoTextureFormats = 105;

    // Clear flags.
    static constexpr int kClearTarget = 1;
    static constexpr int kClearDepth = 2;

    // The owner is the view that reports through its error callback; the view hands the
    // callback on with setErrorCallback.
    explicit KelD3DRenderer(KelView* owner);
    ~KelD3DRenderer();
    KelD3DRenderer(const KelD3DRenderer&) = delete;
    KelD3DRenderer& operator=(const KelD3DRenderer&) = delete;

    void setErrorCallback(KelErrorCallback* callback) { errorCallback_ = callback; }

    // ---- set-up, size, teardown ----
    // 0 on success, 999 after a failure was reported. flag is not used here.
    int init(HWND window, int flag, bool allowHardware);
    // Back to the constructed state (records, format lists and state cache survive), so
    // that init may run again with another window.
    void releaseDevice();
    bool resize(int width, int height);

    // ---- what the view asks ----
    void getInfoStrings(const char** description, const char** name, const char** detail) const;
    // Ids 1 to 7, answered for the hardware device.
    bool getCapability(int id) const;
    void getTextureSizeLimits(int* minWidth, int* minHeight, int* maxWidth, int* maxHeight) const;

    // ---- frames ----
    void beginScene();
    void endScene();
    bool present();
    HRESULT restoreSurfaces();
    void realizePalette();
    // kClearTarget and/or kClearDepth over the visible part of the back buffer.
    void clear(int flags);
    // Sixteen floats, row by row (Direct3D's row-vector layout).
    void setProjection(const float* matrix);
    void setBackgroundColor(const float* rgb);
    // D3DLVERTEX vertices: already lit, transformed by the device.
    void drawPrimitive(D3DPRIMITIVETYPE type, int count, const D3DLVERTEX* vertices);

    // ---- render states (the cache sends only what changes) ----
    void applyInitialStates();
    void setAlphaTest(bool on);
    void setAlphaFunc(int func, float ref);
    void setFogEnable(bool on);
    void setFogColor(uint32_t color);
    void setFogTableMode(int mode);
    void setFogStart(float value);
    void setFogEnd(float value);
    void setFogDensity(float value);
    void setTransparency(bool on);
    void setMaterialTransparency(bool on);
    void setStipplePattern(const uint32_t* rows);
    void setFlatShading(bool flat);
    void setWireframe(bool on);
    void setTexturing(bool on);
    void setDepthTest(bool on);
    void setDepthWrite(bool on);
    bool setTextureRepeat(bool repeatS, bool repeatT);
    bool setTextureFilter(int filter);

    // ---- textures and bitmaps ----
    HRESULT enumerateTextureFormats();
    // Registry index, or -1.
    int addTexture(KelD3DTexture* texture);
    bool replaceTexture(int index, KelD3DTexture* texture);
    void removeTexture(int index);
    bool bindTexture(int index);
    void evictAllTextures();
    // Makes the bitmap's colour-keyed surface and registers it; the index, or -1.
    int addBitmap(KelD3DBitmapSurface* bitmap);
    // Copies a registered bitmap at the end of this frame: left x, bottom y, image row 0 at
    // the bottom.
    void queueBitmap(KelD3DBitmapSurface* bitmap, int x, int y, int drawWidth, int drawHeight);
    // Empties the bitmap's slot and drops it from the frame's list.
    void removeBitmap(KelD3DBitmapSurface* bitmap);
    // Copies the bitmaps queued since the last frame, in order, and empties the list.
    void drawBitmaps();

    // ---- state, for the rest of the back-end and for tests ----
    bool isReady() const {
        return (readiness_ & (kInterfacesMade | kPrimaryMade | kDeviceMade)) ==
               (kInterfacesMade | kPrimaryMade | kDeviceMade);
    }
    uint32_t getReadiness() const { return readiness_; }
    bool isInScene() const { return inScene_; }
    bool isPalettized() const { return palettized_; }
    bool isHardwareFound() const { return hardwareFound_; }
    bool isHardwareAllowed() const { return allowHardware_; }
    // Null before set-up.
    const KelD3DDeviceRecord* getCurrentRecord() const { return current_; }
    const KelD3DDeviceRecord& getHardwareRecord() const { return hardwareRecord_; }
    const KelD3DDeviceRecord& getSoftwareRecord() const { return softwareRecord_; }
    const RECT& getRenderRect() const { return renderRect_; }
    const RECT& getBlitSource() const { return blitSource_; }
    const RECT& getBlitDest() const { return blitDest_; }
    const RECT& getScreenRect() const { return screenRect_; }
    uint16_t getPrimaryBitsPerPixel() const { return primaryBitsPerPixel_; }
    float getAlphaRefValue() const { return states_.getAlphaRefValue(); }
    const KelD3DStateCache& getStates() const { return states_; }
    double getStartTime() const { return startTime_; }
    // Seconds since construction.
    double now() const;
    KelView* getOwner() const { return owner_; }
    HWND getWindow() const { return window_; }
    IDirectDraw2* getDirectDraw() const { return directDraw2_; }
    IDirect3D2* getDirect3D() const { return direct3D_; }
    IDirectDrawSurface* getPrimary() const { return primary_; }
    IDirectDrawSurface* getBackBuffer() const { return backBuffer_; }
    IDirectDrawSurface* getZBuffer() const { return zBuffer_; }
    IDirectDrawPalette* getPalette() const { return palette_; }
    IDirect3DDevice2* getDevice() const { return device_; }
    IDirect3DViewport2* getViewport() const { return viewport_; }
    const KelD3DRegistry<KelD3DTexture>& getTextureRegistry() const { return textures_; }
    const KelD3DRegistry<KelD3DBitmapSurface>& getBitmapRegistry() const { return bitmaps_; }

private:
    bool setUp();
    void report(int code, const char* text);
    HRESULT createInterfaces();
    HRESULT createPrimarySurface();
    HRESULT createPalette();
    HRESULT createRenderSurfaces(bool reenumerate);
    HRESULT enumerateDevices();
    HRESULT readDeviceCaps(KelD3DDeviceRecord& record);
    void computeRenderRect();
    HRESULT updateLayout();
    void releaseRenderSurfaces();
    void releaseInterfaces();
    void releasePrimary();
    // Texture registry upkeep around rebuilds and surface loss.
    void dropDeviceCopies();
    void resetTextures();
    HRESULT restoreTextures();
    // Texture surfaces.
    const KelD3DTextureFormat* formatOf(const KelD3DTexture* texture) const;
    bool isKeyed(const KelD3DTexture* texture) const;
    uint32_t packTexel(const KelD3DTextureFormat& format, const uint8_t* texel, int components, bool keyed,
                       uint32_t key) const;
    static uint32_t keyValue(const KelD3DTextureFormat& format);
    HRESULT fillTextureSurface(KelD3DTexture* texture, const KelD3DTextureFormat& format);
    HRESULT setTextureKey(KelD3DTexture* texture, IDirectDrawSurface* surface);
    HRESULT createSystemSurface(KelD3DTexture* texture, const KelD3DTextureFormat& format, IDirectDrawSurface** out);
    HRESULT createTextureSurface(KelD3DTexture* texture);
    void flushBatch(bool onlyInScene);
    KelD3DTexture* leastRecentlyUsed(const KelD3DTexture* except) const;
    // Evicts least recently used textures until retry succeeds once enough texels are
    // freed; on the software device victims keep a backup copy.
    HRESULT evictUntil(KelD3DTexture* texture, bool backUp, const std::function<HRESULT()>& retry);
    HRESULT loadVideoTexture(KelD3DTexture* texture);
    HRESULT loadSystemTexture(KelD3DTexture* texture);
    bool makeResident(KelD3DTexture* texture);
    HRESULT createBitmapSurface(KelD3DBitmapSurface* bitmap);
    void resetBitmaps();
    HRESULT rebuild();
    void makeCurrent(KelD3DDeviceRecord* record);
    static HRESULT deviceFound(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                               D3DDEVICEDESC* software, LPVOID context);

    KelView* owner_;
    KelErrorCallback* errorCallback_ = nullptr;
    std::string rendererName_ = "Halvorn Player software renderer (D3D)";
    std::string rendererDetail_ = " ";
    IDirectDraw* directDraw_ = nullptr;
    IDirectDraw2* directDraw2_ = nullptr;
    IDirect3D2* direct3D_ = nullptr;
    IDirectDrawSurface* primary_ = nullptr;
    IDirectDrawSurface* backBuffer_ = nullptr;
    IDirectDrawSurface* zBuffer_ = nullptr;
    uint16_t primaryBitsPerPixel_ = 0;
    IDirectDrawPalette* palette_ = nullptr;
    PALETTEENTRY paletteEntries_[256]{};
    bool anyDeviceFound_ = false;
    bool hardwareFound_ = false;
    bool palettized_ = false;
    DWORD renderDepthMask_ = 0;
    KelD3DDeviceRecord hardwareRecord_;
    KelD3DDeviceRecord softwareRecord_;
    KelD3DDeviceRecord* current_ = nullptr;
    IDirect3DDevice2* device_ = nullptr;
    IDirect3DViewport2* viewport_ = nullptr;
    KelD3DStateCache states_;
    RECT screenRect_{};
    RECT renderRect_{};
    RECT blitSource_{};
    RECT blitDest_{};
    IDirect3DMaterial2* backgroundMaterial_ = nullptr;
    D3DMATERIALHANDLE backgroundHandle_ = 0;
    KelD3DRegistry<KelD3DTexture> textures_;
    KelD3DRegistry<KelD3DBitmapSurface> bitmaps_;
    struct QueuedBitmap {
        KelD3DBitmapSurface* bitmap;
        RECT dest;
    };
    std::vector<QueuedBitmap> queuedBitmaps_;
    bool inScene_ = false;
    bool allowHardware_ = true;
    uint32_t readiness_ = 0;
    HWND window_ = nullptr;
    POINT lastOrigin_{};
    double startTime_ = 0.0;
};
