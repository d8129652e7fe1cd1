// The texture surfaces of the device layer: format choice, packing, the texture registry,
// device copies with least-recently-used eviction.
#include <algorithm>
#include <cstring>

#include "KelD3DRenderer.h"
#include "KelD3DTexture.h"
#include "KelD3DTrace.h"

namespace {

// Packs texture pixels into system-memory surfaces in a format the device offers, and loads them
// onto the device when they are first bound. addTexture chooses the format, fills the surface and
// registers the texture; bindTexture then calls makeResident and selects the handle. When a
// creation or load fails, evictUntil removes the least recently bound textures and tries again.
// Device copies either live in video memory or share the system surface, and the two cases have
// separate load paths. Formats must have been enumerated for the current device record before a
// texture can be added.
constexpr const char* kModule = "KelD3DRenderer";

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, while 96 & 95 is
// 64. The first test rejects zero and negative sizes.
bool isPowerOfTwo(int n) { return n >= 1 && (n & (n - 1)) == 0; }

// DirectDraw requires dwSize to be set before it will fill in a description.
DDSURFACEDESC describe() {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    return d;
}

}  // namespace

// ---- formats -------------------------------------------------------------------------------

HRESULT KelD3DRenderer::enumerateTextureFormats() {
    if (!isReady() || !current_) return E_FAIL;
    if (!current_->formatsKnown) {
        // A list from an earlier device object would only repeat itself.
        current_->formats.clear();
        HRESULT hr = device_->EnumTextureFormats(
            [](DDSURFACEDESC* format, LPVOID context) -> HRESULT {
                // The callback captures nothing so that it can convert to a plain function
                // pointer; the device record reaches it through the context argument.
                if (format) static_cast<KelD3DDeviceRecord*>(context)->addFormat(*format);
                return D3DENUMRET_OK;
            },
            current_);
        if (FAILED(hr)) {
            traceD3DFailure(hr, kModule, __LINE__);
            return hr;
        }
    }
    // The choice is made again on each successful call, even when the format list is reused. The
    // known flag is set last, so a failed enumeration is repeated next time.
    current_->chooseTextureFormats();
    current_->formatsKnown = true;
    return DD_OK;
}

// Yields null when the index does not fit the current device's list. The pointer refers to an
// element of that list, so it must not be kept across a new enumeration.
const KelD3DTextureFormat* KelD3DRenderer::formatOf(const KelD3DTexture* texture) const {
    if (!current_ || texture->deviceFormat_ < 0 || texture->deviceFormat_ >= static_cast<int>(current_->formats.size()))
        return nullptr;
    return &current_->formats[static_cast<size_t>(texture->deviceFormat_)];
}

// Two and four components are the layouts that carry alpha, and only those need a transparent key.
bool KelD3DRenderer::isKeyed(const KelD3DTexture* texture) const {
    return current_ && current_->colourKeyTextures && (texture->components_ == 2 || texture->components_ == 4);
}

// ---- packing -------------------------------------------------------------------------------

uint32_t KelD3DRenderer::packTexel(const KelD3DTextureFormat& format, const uint8_t* texel, int components, bool keyed,
                                   uint32_t key) const {
    // Dividing 255 by a divisor gives the channel's largest packed value: a divisor of 16 gives
    // 15. Alpha is worked out even for formats without alpha bits, because the keyed step below
    // depends on it.
    const uint32_t opaqueAlpha = 255u / format.alphaDivisor;
    uint32_t red, green, blue, alpha = opaqueAlpha;
    // With one or two components the first byte is a grey level and feeds red, green and blue
    // alike.
    if (components <= 2) {
        red = texel[0] / format.redDivisor;
        green = texel[0] / format.greenDivisor;
        blue = texel[0] / format.blueDivisor;
    } else {
        red = texel[0] / format.redDivisor;
        green = texel[1] / format.greenDivisor;
        blue = texel[2] / format.blueDivisor;
    }
    if (components == 2 || components == 4) {
        const uint8_t a = texel[components - 1];
        // With alpha testing on the device the texel keeps its scaled alpha. Otherwise the test is
        // settled here: a reference of 0.5 gives a limit of 127.5, so alpha 127 becomes 0 and 128
        // becomes opaque.
        if (current_->alphaTest)
            alpha = a / format.alphaDivisor;
        else
            alpha = a <= getAlphaRefValue() * 255.0f ? 0 : opaqueAlpha;
    }
    uint32_t value = red << format.redShift | green << format.greenShift | blue << format.blueShift;
    if (format.alphaBits) value |= alpha << format.alphaShift;
    if (keyed) {
        // Every transparent texel is the one key; an opaque one that packs to it moves off.
        if (alpha == 0) return key;
        // The key has blue at its maximum, so taking one blue step away cannot borrow from another
        // channel. A five-bit blue goes from 31 to 30, a change too small to notice.
        if (value == key) value -= 1u << format.blueShift;
    }
    return value;
}

// For a 5-6-5 layout with red at bit 11 and blue at bit 0, both divisors are 8, giving 31 << 11 |
// 31, or 0xF81F.
uint32_t KelD3DRenderer::keyValue(const KelD3DTextureFormat& format) {
    // Pure magenta with alpha 0.
    return (255u / format.redDivisor) << format.redShift | (255u / format.blueDivisor) << format.blueShift;
}

// Needs an existing system surface. It also records the key in colourKey_, which setTextureKey
// reads, so filling has to come before setting the key.
HRESULT KelD3DRenderer::fillTextureSurface(KelD3DTexture* texture, const KelD3DTextureFormat& format) {
    DDSURFACEDESC d = describe();
    HRESULT hr = texture->systemSurface_->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        return hr;
    }
    const bool keyed = isKeyed(texture);
    const uint32_t key = keyed ? keyValue(format) : 0;
    const int components = texture->components_;
    const uint8_t* pixels = texture->pixels_.data();
    // Bounded by both the texture and the locked surface, so neither buffer is overrun if their
    // sizes differ.
    const int width = std::min<int>(texture->width_, static_cast<int>(d.dwWidth));
    const int height = std::min<int>(texture->height_, static_cast<int>(d.dwHeight));
    if ((format.bitCount == 16 || format.bitCount == 32) && pixels) {
        for (int y = 0; y < height; ++y) {
            uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(y) * d.lPitch;
            for (int x = 0; x < width; ++x) {
                // Source rows are tightly packed, so the offset uses the texture's own width and
                // not the clipped one.
                const uint8_t* texel = pixels + (static_cast<size_t>(y) * texture->width_ + x) * components;
                uint32_t value = packTexel(format, texel, components, keyed, key);
                if (format.bitCount == 16) {
                    uint16_t v16 = static_cast<uint16_t>(value);
                    std::memcpy(row + x * 2, &v16, 2);
                } else {
                    std::memcpy(row + x * 4, &value, 4);
                }
            }
        }
    }
    texture->systemSurface_->Unlock(nullptr);
    texture->colourKey_ = key;
    return DD_OK;
}

// A key belongs to one surface, so the system copy and a separate device copy each need a call. An
// unkeyed texture counts as success.
HRESULT KelD3DRenderer::setTextureKey(KelD3DTexture* texture, IDirectDrawSurface* surface) {
    if (!isKeyed(texture)) return DD_OK;
    DDCOLORKEY key{texture->colourKey_, texture->colourKey_};
    HRESULT hr = surface->SetColorKey(DDCKEY_SRCBLT, &key);
    if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
    return hr;
}

HRESULT KelD3DRenderer::createSystemSurface(KelD3DTexture* texture, const KelD3DTextureFormat& format,
                                            IDirectDrawSurface** out) {
    // Starts from the enumerated description to inherit its pixel format, then narrows the flags
    // so that only caps, size and pixel format are taken from it.
    DDSURFACEDESC d = format.surfaceDescription;
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    d.dwWidth = static_cast<DWORD>(texture->width_);
    d.dwHeight = static_cast<DWORD>(texture->height_);
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    HRESULT hr = directDraw2_->CreateSurface(&d, out, nullptr);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        *out = nullptr;
    }
    return hr;
}

HRESULT KelD3DRenderer::createTextureSurface(KelD3DTexture* texture) {
    // Binary alpha takes precedence over the component count. Otherwise one and three components
    // use the opaque format, and the rest use the one with alpha.
    texture->deviceFormat_ = texture->binaryAlpha_                                            ? current_->oneBitAlphaFormat
                             : (texture->components_ == 1 || texture->components_ == 3) ? current_->opaqueFormat
                                                                                         : current_->alphaFormat;
    const KelD3DTextureFormat* format = formatOf(texture);
    if (!format) return E_FAIL;
    HRESULT hr = createSystemSurface(texture, *format, &texture->systemSurface_);
    if (FAILED(hr)) return hr;
    hr = fillTextureSurface(texture, *format);
    if (SUCCEEDED(hr)) hr = setTextureKey(texture, texture->systemSurface_);
    // Releasing here leaves a failed texture without a system surface, so the caller has nothing
    // to undo.
    if (FAILED(hr)) {
        texture->systemSurface_->Release();
        texture->systemSurface_ = nullptr;
        return hr;
    }
    // A fresh system surface has no device copy yet; clearing both fields makes the first bind
    // load one.
    texture->deviceSurface_ = nullptr;
    texture->resident_ = false;
    return DD_OK;
}

// ---- the registry --------------------------------------------------------------------------

int KelD3DRenderer::addTexture(KelD3DTexture* texture) {
    if (!isReady() || !texture || texture->components_ == 0 || texture->pixels_.empty()) return -1;
    // Sizes the device cannot take are refused before any surface is created; nothing is rescaled
    // here.
    if (current_->powerOfTwoTextures && (!isPowerOfTwo(texture->width_) || !isPowerOfTwo(texture->height_)))
        return -1;
    if (current_->squareTextures && texture->width_ != texture->height_) return -1;
    if (FAILED(createTextureSurface(texture))) return -1;
    int index = textures_.add(texture);
    // The surfaces already exist at this point, so a registry that refuses the texture must not
    // leave them behind.
    if (index < 0) {
        texture->releaseSurfaces();
    } else {
        texture->registryIndex_ = index;
        texture->registeredWith_ = this;
    }
    return index;
}

// Refills a texture that already has a system surface and a format, then puts it in the given
// slot. It does not create surfaces, so a texture that was never added is refused.
bool KelD3DRenderer::replaceTexture(int index, KelD3DTexture* texture) {
    if (!isReady() || !texture || !textures_.inCapacity(index)) return false;
    // The slot may already hold this same texture. If it stayed resident, makeResident would
    // return early and the new pixels would never be loaded.
    if (KelD3DTexture* held = textures_.at(index); held && held->deviceSurface_) held->releaseDeviceCopy();
    const KelD3DTextureFormat* format = formatOf(texture);
    if (!format || !texture->systemSurface_) return false;
    HRESULT hr = fillTextureSurface(texture, *format);
    if (SUCCEEDED(hr)) hr = setTextureKey(texture, texture->systemSurface_);
    if (FAILED(hr)) return false;
    textures_.put(index, texture);
    texture->registryIndex_ = index;
    texture->registeredWith_ = this;
    return true;
}

void KelD3DRenderer::removeTexture(int index) { textures_.empty(index); }

// ---- residency -----------------------------------------------------------------------------

void KelD3DRenderer::flushBatch(bool onlyInScene) {
    if (device_ && (!onlyInScene || inScene_)) device_->SetRenderState(D3DRENDERSTATE_FLUSHBATCH, 0);
}

// The texture being loaded is excluded so that it cannot evict itself. On equal times the lowest
// index wins, and null tells evictUntil that nothing resident is left.
KelD3DTexture* KelD3DRenderer::leastRecentlyUsed(const KelD3DTexture* except) const {
    KelD3DTexture* victim = nullptr;
    for (int i = 0; i < textures_.count(); ++i) {
        KelD3DTexture* t = textures_.at(i);
        if (!t || t == except || !t->resident_) continue;
        if (!victim || t->lastUse_ < victim->lastUse_) victim = t;
    }
    return victim;
}

// Evicts until enough texels are freed and the retry succeeds. Space is counted in texels, not
// bytes: a 128 by 128 texture needs 16384, so four 64 by 64 victims go before the first retry.
// After that, each further victim brings another retry. The loop depends on releaseDeviceCopy
// clearing resident_, or the same victim would be picked again.
HRESULT KelD3DRenderer::evictUntil(KelD3DTexture* texture, bool backUp, const std::function<HRESULT()>& retry) {
    flushBatch(true);
    const long long needed = static_cast<long long>(texture->width_) * texture->height_;
    long long freed = 0;
    while (KelD3DTexture* victim = leastRecentlyUsed(texture)) {
        freed += static_cast<long long>(victim->width_) * victim->height_;
        // In system-memory mode the device copy is a second reference to the system surface, so
        // memory is regained only when both are released. The texels go to a backup first, from
        // which loadSystemTexture rebuilds the surface.
        if (backUp) {
            if (!victim->backupSurface_) {
                const KelD3DTextureFormat* format = formatOf(victim);
                if (!format) return E_FAIL;
                HRESULT hr = createSystemSurface(victim, *format, &victim->backupSurface_);
                if (SUCCEEDED(hr)) hr = victim->backupSurface_->Blt(nullptr, victim->systemSurface_, nullptr, DDBLT_WAIT, nullptr);
                if (FAILED(hr)) {
                    traceD3DFailure(hr, kModule, __LINE__);
                    // createSystemSurface nulls the pointer on failure, so there is something to
                    // release only when the copy itself failed.
                    if (victim->backupSurface_) victim->backupSurface_->Release();
                    victim->backupSurface_ = nullptr;
                    return hr;
                }
            }
            victim->releaseDeviceCopy();
            victim->systemSurface_->Release();
            victim->systemSurface_ = nullptr;
        } else {
            victim->releaseDeviceCopy();
        }
        victim->handle_ = 0;
        // The retry is skipped while too little has been freed, which avoids creations or loads
        // that are likely to fail.
        if (freed >= needed && SUCCEEDED(retry())) return DD_OK;
    }
    return E_FAIL;
}

// Both creation and loading can run out of room, so each has its own pass through evictUntil.
HRESULT KelD3DRenderer::loadVideoTexture(KelD3DTexture* texture) {
    DDSURFACEDESC d = describe();
    HRESULT hr = texture->systemSurface_->GetSurfaceDesc(&d);
    if (FAILED(hr)) {
        traceD3DFailure(hr, kModule, __LINE__);
        return hr;
    }
    texture->resident_ = false;
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    // Allocate-on-load defers the memory until the texture is loaded, so a successful creation
    // does not prove that the texels will fit.
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
    auto create = [&] { return directDraw2_->CreateSurface(&d, &texture->deviceSurface_, nullptr); };
    if (FAILED(create())) {
        texture->deviceSurface_ = nullptr;
        hr = evictUntil(texture, false, create);
        if (FAILED(hr)) {
            texture->deviceSurface_ = nullptr;
            return hr;
        }
    }
    // The new surface does not inherit the system copy's key. A failure is traced inside the call
    // and does not stop the load.
    setTextureKey(texture, texture->deviceSurface_);
    auto load = [&] { return texture->loadDeviceCopy(device_, false); };
    if (SUCCEEDED(load())) return DD_OK;
    return evictUntil(texture, false, load);
}

HRESULT KelD3DRenderer::loadSystemTexture(KelD3DTexture* texture) {
    // The system surface is absent after an eviction with backup; without a backup there is
    // nothing to rebuild it from.
    if (!texture->systemSurface_) {
        const KelD3DTextureFormat* format = formatOf(texture);
        if (!texture->backupSurface_ || !format) return E_FAIL;
        HRESULT hr = createSystemSurface(texture, *format, &texture->systemSurface_);
        if (FAILED(hr)) return hr;
        hr = texture->systemSurface_->Blt(nullptr, texture->backupSurface_, nullptr, DDBLT_WAIT, nullptr);
        if (FAILED(hr)) {
            traceD3DFailure(hr, kModule, __LINE__);
            texture->systemSurface_->Release();
            texture->systemSurface_ = nullptr;
            return hr;
        }
        // The blit copies texels but no colour key, so the recreated surface has to be given it
        // again.
        setTextureKey(texture, texture->systemSurface_);
    }
    if (!texture->deviceSurface_) {
        // Device and system pointers share one surface here. The extra reference lets each be
        // released on its own.
        texture->deviceSurface_ = texture->systemSurface_;
        texture->deviceSurface_->AddRef();
    }
    auto load = [&] { return texture->loadDeviceCopy(device_, false); };
    if (SUCCEEDED(load())) return DD_OK;
    return evictUntil(texture, true, load);
}

bool KelD3DRenderer::makeResident(KelD3DTexture* texture) {
    if (texture->resident_ && texture->deviceSurface_) return true;
    if (current_->texturesInVideoMemory) {
        if (!texture->deviceSurface_) return SUCCEEDED(loadVideoTexture(texture));
        // An existing video surface is reloaded in place first; only if that fails is everything
        // else evicted for a second attempt.
        if (SUCCEEDED(texture->loadDeviceCopy(device_, false))) return true;
        evictAllTextures();
        if (!texture->deviceSurface_ && FAILED(loadVideoTexture(texture))) return false;
        // loadVideoTexture has already loaded the texels if it ran, so a second load is made only
        // for a texture that is still not resident.
        HRESULT hr = texture->resident_ ? DD_OK : texture->loadDeviceCopy(device_, false);
        if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
        return SUCCEEDED(hr);
    }
    return SUCCEEDED(loadSystemTexture(texture));
}

bool KelD3DRenderer::bindTexture(int index) {
    if (!isReady()) return false;
    KelD3DTexture* texture = textures_.at(index);
    bool bound = texture && makeResident(texture);
    if (bound) {
        HRESULT hr = device_->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, texture->handle_);
        if (FAILED(hr)) traceD3DFailure(hr, kModule, __LINE__);
        bound = SUCCEEDED(hr);
    }
    if (!bound) {
        // Never leave the previous shape's texture current.
        device_->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
        return false;
    }
    // Stamped only after a successful bind; leastRecentlyUsed orders its victims by this value.
    texture->lastUse_ = now();
    return true;
}

void KelD3DRenderer::evictAllTextures() {
    // Flushes outside a scene as well, unlike evictUntil, which flushes only within one.
    flushBatch(false);
    for (int i = 0; i < textures_.count(); ++i) {
        KelD3DTexture* t = textures_.at(i);
        if (!t || !t->resident_) continue;
        t->releaseDeviceCopy();
        t->handle_ = 0;
    }
}

// ---- rebuilds, loss, teardown --------------------------------------------------------------

void KelD3DRenderer::dropDeviceCopies() {
    // Unlike evictAllTextures, this neither flushes nor looks at residency, and it leaves the
    // handles as they are.
    for (int i = 0; i < textures_.count(); ++i)
        if (KelD3DTexture* t = textures_.at(i)) t->releaseDeviceCopy();
}

void KelD3DRenderer::resetTextures() {
    // Surfaces are released while the registry can still reach the textures; clearing it first
    // would lose them.
    for (int i = 0; i < textures_.count(); ++i)
        if (KelD3DTexture* t = textures_.at(i)) t->releaseSurfaces();
    textures_.clear();
}

// Repairs the system copy before the device copy, because the device copy is loaded from it. The
// first failure ends the pass, leaving later textures for another call.
HRESULT KelD3DRenderer::restoreTextures() {
    for (int i = 0; i < textures_.count(); ++i) {
        KelD3DTexture* t = textures_.at(i);
        if (!t) continue;
        HRESULT hr = DD_OK;
        // A lost system copy has lost its texels: pack them again. A movie frame is packed
        // again at its next bind anyway, and its writer may hold the pixels now.
        if (t->systemSurface_ && t->systemSurface_->IsLost() == DDERR_SURFACELOST) {
            const KelD3DTextureFormat* format = formatOf(t);
            hr = t->systemSurface_->Restore();
            if (SUCCEEDED(hr) && format && !t->dynamic_) hr = fillTextureSurface(t, *format);
            // With a shared surface the system restore has already recovered the device copy's
            // memory, so only the load is repeated. A separate surface is handled below with the
            // other flag value.
            if (SUCCEEDED(hr) && t->deviceSurface_ == t->systemSurface_) hr = t->loadDeviceCopy(device_, false);
        }
        if (SUCCEEDED(hr) && t->deviceSurface_ && t->deviceSurface_ != t->systemSurface_ &&
            t->deviceSurface_->IsLost() == DDERR_SURFACELOST)
            hr = t->loadDeviceCopy(device_, true);
        if (FAILED(hr)) {
            traceD3DFailure(hr, kModule, __LINE__);
            return hr;
        }
    }
    return DD_OK;
}
