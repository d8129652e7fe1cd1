#pragma once
// A texture of the Direct3D back-end: the engine's image converted once into the back-end's
// layout. The device layer registers it at its first bind, packs it into a surface in the
// device's format and uploads it on demand. Dynamic textures (movie frames) are refilled at
// every bind; their writer (another thread) and a bind's refill exclude each other, and a
// bind never waits for the writer: while the frame is being written, the last uploaded one
// stays current. The writer holds no lock of the texture while it writes.
#include <cstdint>
#include <mutex>
#include <vector>

#include "KelTexture.h"
#include "ZxDirect3D.h"

class KelD3DRenderer;

class KelD3DTexture final : public KelTexture {
public:
    // What the owner hears at the first bind after the texture was filled.
    static constexpr int kFirstBind = 8;

    KelD3DTexture();
    ~KelD3DTexture() override;

    bool setImage(const KelTextureImage& image) override;
    void setOwner(KelTextureOwner* owner) override { owner_ = owner; }
    void markForReload() override { ownerNotified_ = false; }
    void setRepeat(uint8_t repeatS, uint8_t repeatT) override {
        repeatS_ = repeatS;
        repeatT_ = repeatT;
    }
    bool createEmpty(const KelTextureImage& image) override;
    bool lock(uint8_t** pixels) override;
    bool unlock() override;
    int unsupportedTextureQuery(int, int) override { return 0; }
    void bind(KelView* view) override;

    // ---- for the device layer ----
    // Drops every surface, the handle, the registration and the format choice.
    void releaseSurfaces();
    // Drops the device copy (eviction).
    void releaseDeviceCopy();
    // Loads the device copy from the system copy (restoring it first when asked) and takes
    // its handle; 0 or the failing result.
    HRESULT loadDeviceCopy(IDirect3DDevice2* device, bool restore);

    uint8_t getRepeatS() const { return repeatS_; }
    uint8_t getRepeatT() const { return repeatT_; }
    int getRegistryIndex() const { return registryIndex_; }
    int getComponents() const { return components_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    int getFormat() const { return format_; }
    bool isBinaryAlpha() const { return binaryAlpha_; }
    bool isDynamic() const { return dynamic_; }
    bool isResident() const { return resident_; }
    D3DTEXTUREHANDLE getHandle() const { return handle_; }
    int getDeviceFormat() const { return deviceFormat_; }
    uint32_t getColourKey() const { return colourKey_; }
    double getLastUse() const { return lastUse_; }
    const uint8_t* getPixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
    IDirectDrawSurface* getSystemSurface() const { return systemSurface_; }
    IDirectDrawSurface* getDeviceSurface() const { return deviceSurface_; }
    IDirectDrawSurface* getBackupSurface() const { return backupSurface_; }

private:
    friend class KelD3DRenderer;

    void releaseContent();
    // Size, format and buffers for an image; false (texture left empty) when refused.
    bool prepare(const KelTextureImage& image);
    void bindDynamic(KelView* view, KelD3DRenderer* device);

    bool ownerNotified_ = false;
    int components_ = 0;
    uint8_t repeatS_ = 1;
    uint8_t repeatT_ = 1;
    // The writer holds the pixels (from lock to unlock); under pixelMutex_.
    bool locked_ = false;
    bool dynamic_ = false;
    bool convertOnUnlock_ = false;
    int registryIndex_ = -1;
    KelTextureOwner* owner_ = nullptr;
    std::vector<uint8_t> pixels_;
    // Formats 12 and 13 are written one byte per pixel and expanded by unlock.
    std::vector<uint8_t> source_;
    int width_ = 0;
    int height_ = 0;
    int bytesPerRow_ = 0;
    int format_ = 0;
    int alphaThreshold_ = 128;
    bool resident_ = false;
    bool binaryAlpha_ = false;
    int deviceFormat_ = -1;
    uint32_t colourKey_ = 0;
    D3DTEXTUREHANDLE handle_ = 0;
    double lastUse_ = 0.0;
    IDirectDrawSurface* backupSurface_ = nullptr;
    IDirectDrawSurface* systemSurface_ = nullptr;
    IDirectDrawSurface* deviceSurface_ = nullptr;
    // The device copy's texture interface: its handle lives as long as it does.
    IDirect3DTexture2* deviceTexture_ = nullptr;
    KelView* view_ = nullptr;
    // The device layer whose registry holds the texture, null while unregistered.
    KelD3DRenderer* registeredWith_ = nullptr;
    // Held while lock or unlock flips the writer's flag (unlock converting the frame), and
    // by a bind while it refills; never while the writer fills the pixels.
    std::mutex pixelMutex_;
};
