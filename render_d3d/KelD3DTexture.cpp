/*
 * Keeps one image as converted pixels and carries it to the device. setImage fills a static
 * texture at once, while createEmpty only sizes the buffers of a dynamic one that a writer fills
 * between lock and unlock. bind ties the texture to the device of the first view that used it,
 * registers it there and makes it the view's current texture. loadDeviceCopy later turns the
 * surfaces into a handle. The registry index, the surfaces and resident_ must stay in step, so the
 * release methods reset them together.
 */
#include "KelD3DTexture.h"

#include <new>

#include "KelD3DDeviceOwner.h"
#include "KelD3DRenderer.h"
#include "KelD3DTrace.h"
#include "KelTextureLayout.h"
#include "KelTextureOwner.h"
#include "KelView.h"

namespace {

constexpr const char* kModule = "KelD3DTexture";

template <class T>
void releaseInto(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// No device takes a texture near this size; larger requests are refused as a failed
// allocation would be, before anything is asked of the allocator.
constexpr size_t kMaxTextureBytes = size_t{1} << 30;

// width x height x bytes, or 0 when that is beyond kMaxTextureBytes.
size_t byteCount(int width, int height, int bytes) {
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height), b = static_cast<size_t>(bytes);
    // Dividing the limit first keeps the products from overflowing. 32768 x 32768 x 1 is exactly
    // the limit and passes; with 4 bytes per pixel the second test compares 2^30 with 2^28 and
    // refuses.
    if (w == 0 || h == 0 || b == 0 || w > kMaxTextureBytes / h || w * h > kMaxTextureBytes / b) return 0;
    return w * h * b;
}

}  // namespace

KelD3DTexture::KelD3DTexture() { releaseContent(); }

KelD3DTexture::~KelD3DTexture() {
    releaseContent();
    if (view_) view_->release();
}

// Leaves the texture as newly built, except for the owner, the repeat modes, dynamic_ and the view
// reference, which outlive a change of image. It unregisters first, while registryIndex_ still
// names the entry.
void KelD3DTexture::releaseContent() {
    if (registeredWith_ && registryIndex_ >= 0) registeredWith_->removeTexture(registryIndex_);
    registeredWith_ = nullptr;
    releaseInto(deviceTexture_);
    releaseInto(deviceSurface_);
    releaseInto(systemSurface_);
    releaseInto(backupSurface_);
    resident_ = false;
    lastUse_ = 0.0;
    registryIndex_ = -1;
    deviceFormat_ = -1;
    handle_ = 0;
    colourKey_ = 0;
    binaryAlpha_ = false;
    components_ = 0;
    width_ = height_ = bytesPerRow_ = format_ = 0;
    alphaThreshold_ = 128;
    convertOnUnlock_ = false;
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<uint8_t>().swap(pixels_);
    std::vector<uint8_t>().swap(source_);
}

bool KelD3DTexture::prepare(const KelTextureImage& image) {
    // A negative size would turn into a huge size_t in byteCount, so it is refused here.
    if (image.width < 1 || image.height < 1) return false;
    const int components = KelTextureLayout::components(image.format);
    const size_t bytes = byteCount(image.width, image.height, components);
    if (bytes == 0) return false;
    try {
        pixels_.assign(bytes, 0);
        // A second buffer is needed only when the writer's pixels and the converted ones differ in
        // size; otherwise source_ stays empty and lock hands out pixels_ itself.
        if (KelTextureLayout::sourceBytes(image.format) != components)
            source_.assign(byteCount(image.width, image.height, KelTextureLayout::sourceBytes(image.format)), 0);
    } catch (const std::bad_alloc&) {
        releaseContent();
        return false;
    }
    components_ = components;
    binaryAlpha_ = KelTextureLayout::binaryAlpha(image.format);
    width_ = image.width;
    height_ = image.height;
    bytesPerRow_ = image.bytesPerRow;
    format_ = image.format;
    alphaThreshold_ = image.alphaThreshold;
    return true;
}

bool KelD3DTexture::setImage(const KelTextureImage& image) {
    dynamic_ = false;
    releaseContent();
    if (!KelTextureLayout::isValid(image.format) || !image.data) return false;
    if (!prepare(image)) return false;
    KelTextureLayout::convert(format_, static_cast<const uint8_t*>(image.data), pixels_.data(),
                              static_cast<size_t>(width_) * static_cast<size_t>(height_), alphaThreshold_);
    // convert read the caller's data directly, so the staging buffer prepare may have made is not
    // needed.
    std::vector<uint8_t>().swap(source_);
    ownerNotified_ = false;
    return true;
}

bool KelD3DTexture::createEmpty(const KelTextureImage& image) {
    releaseContent();
    if (!KelTextureLayout::isValid(image.format)) return false;
    if (!prepare(image)) return false;
    // Only these formats need a conversion pass after writing; the others are already in the final
    // layout when the writer is done.
    convertOnUnlock_ = image.format == 3 || image.format >= 5;
    dynamic_ = true;
    ownerNotified_ = false;
    return true;
}

bool KelD3DTexture::lock(uint8_t** pixels) {
    if (!pixels) return false;
    *pixels = nullptr;
    // The mutex is held only to flip the flag: the writer fills the pixels without it, so
    // it may take locks of its own (its frame's) while it writes, in any order.
    std::lock_guard<std::mutex> guard(pixelMutex_);
    if (pixels_.empty()) return false;
    // A second lock by the writer keeps the one it holds.
    locked_ = true;
    *pixels = source_.empty() ? pixels_.data() : source_.data();
    return true;
}

bool KelD3DTexture::unlock() {
    std::lock_guard<std::mutex> guard(pixelMutex_);
    // Without a lock there is no new frame. Converting again would also run over finished pixels
    // where source_ is empty and convert works in place.
    if (!locked_) return true;
    if (convertOnUnlock_) {
        const uint8_t* from = source_.empty() ? pixels_.data() : source_.data();
        KelTextureLayout::convert(format_, from, pixels_.data(), static_cast<size_t>(width_) * height_,
                                  alphaThreshold_);
    }
    locked_ = false;
    return true;
}

void KelD3DTexture::bind(KelView* view) {
    if (!view) return;
    // The flag goes up before the call, so that a bind made from inside notify does not notify
    // again.
    if (!ownerNotified_ && owner_) {
        ownerNotified_ = true;
        owner_->notify(kFirstBind);
    }
    // The first view is kept with a reference until the destructor, because its device decides
    // where the texture is registered.
    if (!view_) {
        view_ = view;
        view_->addRef();
    }
    KelD3DRenderer* device = KelD3DDeviceOwner::deviceOf(view_);
    if (!device) return;
    // The registration belongs to the first view's device: another view draws untextured
    // rather than with whatever its own registry holds at that index.
    if (KelD3DRenderer* other = KelD3DDeviceOwner::deviceOf(view); other != device) {
        if (other) other->setTexturing(false);
        return;
    }
    if (dynamic_) {
        bindDynamic(view, device);
        return;
    }
    if (registryIndex_ < 0) registryIndex_ = device->addTexture(this);
    view->setTexture(this);
}

void KelD3DTexture::bindDynamic(KelView* view, KelD3DRenderer* device) {
    std::unique_lock<std::mutex> guard(pixelMutex_, std::try_to_lock);
    // locked_ is read only once the mutex is owned. Either a failed try or a raised flag means
    // that the pixels may be half written.
    if (!guard.owns_lock() || locked_) {
        // The writer holds the frame: show the last one uploaded, or nothing before the first.
        if (registryIndex_ < 0)
            device->setTexturing(false);
        else
            view->setTexture(this);
        return;
    }
    if (registryIndex_ < 0)
        registryIndex_ = device->addTexture(this);
    else if (!device->replaceTexture(registryIndex_, this)) {
        // Registered again, with new surfaces, at the next bind.
        device->removeTexture(registryIndex_);
        releaseSurfaces();
    }
    // The refill is over, so the writer may go on while the view sends the texture.
    guard.unlock();
    view->setTexture(this);
}

// Unlike releaseContent, this keeps the pixels and the size, so the next bind can register the
// texture afresh.
void KelD3DTexture::releaseSurfaces() {
    registeredWith_ = nullptr;
    releaseInto(deviceTexture_);
    releaseInto(deviceSurface_);
    releaseInto(systemSurface_);
    releaseInto(backupSurface_);
    resident_ = false;
    handle_ = 0;
    registryIndex_ = -1;
    deviceFormat_ = -1;
}

void KelD3DTexture::releaseDeviceCopy() {
    releaseInto(deviceTexture_);
    releaseInto(deviceSurface_);
    resident_ = false;
}

HRESULT KelD3DTexture::loadDeviceCopy(IDirect3DDevice2* device, bool restore) {
    resident_ = false;
    // Missing surfaces count as success but leave resident_ false, so a caller needs isResident as
    // well as the result.
    if (!deviceSurface_ || !systemSurface_) return DD_OK;
    HRESULT hr = DD_OK;
    IDirect3DTexture2* source = nullptr;
    IDirect3DTexture2* target = nullptr;
    // With separate surfaces the pixels have to be loaded across; when both pointers name one
    // surface, it already holds them and only the handle is taken.
    if (deviceSurface_ != systemSurface_) {
        // Restore brings back the memory of a lost surface but not its contents, so it has to come
        // before the Load.
        if (restore) {
            hr = deviceSurface_->Restore();
            if (FAILED(hr)) {
                traceD3DFailure(hr, kModule, __LINE__);
                return hr;
            }
        }
        hr = systemSurface_->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<LPVOID*>(&source));
        if (SUCCEEDED(hr)) hr = deviceSurface_->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<LPVOID*>(&target));
        if (SUCCEEDED(hr)) hr = target->Load(source);
    } else {
        hr = deviceSurface_->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<LPVOID*>(&target));
    }
    if (SUCCEEDED(hr)) hr = target->GetHandle(device, &handle_);
    releaseInto(source);
    if (FAILED(hr)) {
        releaseInto(target);
        traceD3DFailure(hr, kModule, __LINE__);
        return hr;
    }
    // The former interface is dropped only after the new one has given its handle; a failure above
    // leaves it held, with resident_ false.
    releaseInto(deviceTexture_);
    deviceTexture_ = target;
    resident_ = true;
    return DD_OK;
}
