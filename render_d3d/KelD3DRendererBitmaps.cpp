// The bitmap surfaces of the device layer: colour-keyed copies of screen bitmaps, copied
// onto the back buffer after the scene.
#include <algorithm>
#include <cstring>

#include "KelD3DBitmapSurface.h"
#include "KelD3DRenderer.h"
#include "KelD3DTrace.h"

namespace {

// Turns four-byte-per-pixel images into off-screen system-memory surfaces and copies them to the
// back buffer with keyed, vertically mirrored blits. A bitmap must pass addBitmap, which builds
// and registers its surface, before queueBitmap accepts it. Queued rectangles wait until
// drawBitmaps takes the whole queue, clips each one and blits it. Queue entries hold bare
// pointers, so removeBitmap and resetBitmaps drop them before the bitmaps are reset.
constexpr const char* kModule = "KelD3DRenderer";

}  // namespace

// A Lock failure returns with the surface still attached to the bitmap, so the caller has to reset
// it, as addBitmap does. A failure to set the colour key is only traced, and the call still
// succeeds.
HRESULT KelD3DRenderer::createBitmapSurface(KelD3DBitmapSurface* bitmap) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    d.dwWidth = static_cast<DWORD>(bitmap->width_);
    d.dwHeight = static_cast<DWORD>(bitmap->height_);
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    HRESULT hr = directDraw2_->CreateSurface(&d, &bitmap->surface_, nullptr);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        bitmap->surface_ = nullptr;
        return hr;
    }
    // Packed in the surface's own layout: the display's, whatever the textures use.
    d = DDSURFACEDESC{};
    d.dwSize = sizeof d;
    hr = bitmap->surface_->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        return hr;
    }
    KelD3DTextureFormat format;
    const bool packable = KelD3DTextureFormat::fromDescription(d, format) && !format.palettized &&
                          (format.bitCount == 16 || format.bitCount == 32);
    const uint32_t key = packable ? keyValue(format) : 0;
    if (packable) {
        const int width = std::min<int>(bitmap->width_, static_cast<int>(d.dwWidth));
        const int height = std::min<int>(bitmap->height_, static_cast<int>(d.dwHeight));
        for (int y = 0; y < height; ++y) {
            // lPitch is the distance between rows in bytes and can exceed width times pixel size,
            // so each row address is computed from it.
            uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(y) * d.lPitch;
            for (int x = 0; x < width; ++x) {
                const uint8_t* pixel = bitmap->pixels_ + (static_cast<size_t>(y) * bitmap->width_ + x) * 4;
                uint32_t value = packTexel(format, pixel, 4, true, key);
                // Copies the low two or four bytes of the value, which relies on little-endian
                // byte order when the surface has 16 bits per pixel.
                std::memcpy(row + x * (format.bitCount / 8), &value, format.bitCount / 8);
            }
        }
    }
    bitmap->surface_->Unlock(nullptr);
    // Both ends of the key range are the same value, so exactly one colour is skipped by the blit.
    DDCOLORKEY colourKey{key, key};
    hr = bitmap->surface_->SetColorKey(DDCKEY_SRCBLT, &colourKey);
    if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
    return DD_OK;
}

int KelD3DRenderer::addBitmap(KelD3DBitmapSurface* bitmap) {
    if (!isReady() || !bitmap || !bitmap->pixels_ || bitmap->width_ < 1 || bitmap->height_ < 1) return -1;
    // Adding a bitmap twice is harmless: the second call returns the existing index and does not
    // pack the pixels again.
    if (bitmap->registryIndex_ >= 0 && bitmap->device_ == this) return bitmap->registryIndex_;
    if (FAILED(createBitmapSurface(bitmap))) {
        bitmap->reset();
        return -1;
    }
    int index = bitmaps_.add(bitmap);
    if (index < 0) {
        bitmap->reset();
        return -1;
    }
    bitmap->registryIndex_ = index;
    bitmap->device_ = this;
    return index;
}

// The y argument is the bottom edge, so x 10, y 100 and size 50 by 20 give the rectangle 10, 80,
// 60, 100.
void KelD3DRenderer::queueBitmap(KelD3DBitmapSurface* bitmap, int x, int y, int drawWidth, int drawHeight) {
    if (!bitmap || bitmap->device_ != this || !bitmap->surface_ || drawWidth <= 0 || drawHeight <= 0) return;
    queuedBitmaps_.push_back(QueuedBitmap{bitmap, RECT{x, y - drawHeight, x + drawWidth, y}});
}

void KelD3DRenderer::removeBitmap(KelD3DBitmapSurface* bitmap) {
    if (!bitmap || bitmap->device_ != this) return;
    // Must precede the reset, or drawBitmaps would later read an entry whose bitmap has been reset
    // or destroyed.
    std::erase_if(queuedBitmaps_, [bitmap](const QueuedBitmap& q) { return q.bitmap == bitmap; });
    if (bitmaps_.at(bitmap->registryIndex_) == bitmap) bitmaps_.empty(bitmap->registryIndex_);
    bitmap->reset();
}

void KelD3DRenderer::resetBitmaps() {
    queuedBitmaps_.clear();
    for (int i = 0; i < bitmaps_.count(); ++i)
        if (KelD3DBitmapSurface* b = bitmaps_.at(i)) b->reset();
    bitmaps_.clear();
}

void KelD3DRenderer::drawBitmaps() {
    // Taking the queue before the ready check means that requests made for a frame that cannot be
    // drawn are dropped, not carried into a later one.
    std::vector<QueuedBitmap> queued;
    queued.swap(queuedBitmaps_);
    if (!isReady()) return;
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    if (FAILED(backBuffer_->GetSurfaceDesc(&d))) return;
    // Signed copies, because comparing a negative destination edge with an unsigned size would
    // turn it into a huge number.
    const LONG width = static_cast<LONG>(d.dwWidth), height = static_cast<LONG>(d.dwHeight);
    for (const QueuedBitmap& q : queued) {
        const KelD3DBitmapSurface* b = q.bitmap;
        RECT dest = q.dest;
        RECT source{0, 0, b->width_, b->height_};
        // Taken before clipping, so the scale stays that of the full rectangle however many edges
        // are cut.
        const LONG destWidth = dest.right - dest.left, destHeight = dest.bottom - dest.top;
        // Cut what lies past the back buffer; rows are mirrored, so the top of the
        // destination shows the bottom of the image.
        auto scaleX = [&](LONG n) { return static_cast<LONG>(static_cast<long long>(n) * b->width_ / destWidth); };
        auto scaleY = [&](LONG n) { return static_cast<LONG>(static_cast<long long>(n) * b->height_ / destHeight); };
        // The source is cut before the destination edge moves, since the cut is derived from the
        // old edge. An image 64 wide drawn 128 wide from -32 loses 32 * 64 / 128 = 16 source
        // columns.
        if (dest.left < 0) source.left += scaleX(-dest.left), dest.left = 0;
        if (dest.right > width) source.right -= scaleX(dest.right - width), dest.right = width;
        if (dest.top < 0) source.bottom -= scaleY(-dest.top), dest.top = 0;
        if (dest.bottom > height) source.top += scaleY(dest.bottom - height), dest.bottom = height;
        // A rectangle wholly outside ends up inverted or empty here: one from -200 to -72 becomes
        // 0 to -72 and is skipped.
        if (dest.right <= dest.left || dest.bottom <= dest.top || source.right <= source.left ||
            source.bottom <= source.top)
            continue;
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwDDFX = DDBLTFX_MIRRORUPDOWN;
        HRESULT hr = backBuffer_->Blt(&dest, b->surface_, &source, DDBLT_KEYSRC | DDBLT_DDFX, &fx);
        if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
    }
}
