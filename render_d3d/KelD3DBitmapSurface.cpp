/*
 * Ties a glyph's surface to the device it is registered with, undoing that registration whenever
 * the image changes or the object dies.
 */
#include "KelD3DBitmapSurface.h"

#include "KelD3DRenderer.h"

KelD3DBitmapSurface::~KelD3DBitmapSurface() {
    if (device_) device_->removeBitmap(this);
    reset();
}

void KelD3DBitmapSurface::setImage(const uint8_t* pixels, int width, int height) {
    // Must come before reset, which forgets the device.
    if (device_) device_->removeBitmap(this);
    reset();
    pixels_ = pixels;
    width_ = width;
    height_ = height;
}

void KelD3DBitmapSurface::reset() {
    if (surface_) surface_->Release();
    surface_ = nullptr;
    registryIndex_ = -1;
    device_ = nullptr;
}
