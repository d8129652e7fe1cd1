#pragma once
// The device layer's part of a screen bitmap (glyph images of text): the caller's pixels,
// read once when the bitmap is registered, and the colour-keyed surface made from them. The
// bitmap object owns it; the device layer registers it at the first draw and copies it onto
// the back buffer for each draw queued in a frame.
#include <cstdint>

#include "ZxDirectDraw.h"

class KelD3DRenderer;

class KelD3DBitmapSurface {
public:
    KelD3DBitmapSurface() = default;
    // Leaves the device layer's registry and its frame's list.
    ~KelD3DBitmapSurface();
    KelD3DBitmapSurface(const KelD3DBitmapSurface&) = delete;
    KelD3DBitmapSurface& operator=(const KelD3DBitmapSurface&) = delete;

    // Red, green, blue, alpha bytes, rows one after the other; they must stay valid until
    // the bitmap is registered. A new image drops the surface made from the old one.
    void setImage(const uint8_t* pixels, int width, int height);

    int getRegistryIndex() const { return registryIndex_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    IDirectDrawSurface* getSurface() const { return surface_; }

private:
    friend class KelD3DRenderer;

    // Back to unregistered, without a surface.
    void reset();

    const uint8_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    IDirectDrawSurface* surface_ = nullptr;
    int registryIndex_ = -1;
    KelD3DRenderer* device_ = nullptr;
};
