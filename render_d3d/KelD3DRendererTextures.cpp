// The texture and bitmap surfaces of the device layer.
#include "KelD3DRenderer.h"

#include "KelD3DTrace.h"

namespace {
constexpr const char* kModule = "KelD3DRenderer";
}  // namespace

HRESULT KelD3DRenderer::enumerateTextureFormats() {
    if (!isReady() || !current_) return E_FAIL;
    if (!current_->formatsKnown) {
        // A list from an earlier device object would only repeat itself.
        current_->formats.clear();
        HRESULT hr = device_->EnumTextureFormats(
            [](DDSURFACEDESC* format, LPVOID context) -> HRESULT {
                if (format) static_cast<KelD3DDeviceRecord*>(context)->addFormat(*format);
                return D3DENUMRET_OK;
            },
            current_);
        if (FAILED(hr)) {
            traceD3DFailure(hr, kModule, __LINE__);
            return hr;
        }
    }
    current_->chooseTextureFormats();
    current_->formatsKnown = true;
    return DD_OK;
}

int KelD3DRenderer::addTexture(KelD3DTexture*) { return -1; }
bool KelD3DRenderer::replaceTexture(int, KelD3DTexture*) { return false; }
void KelD3DRenderer::removeTexture(int index) { textures_.empty(index); }
bool KelD3DRenderer::bindTexture(int) { return false; }
void KelD3DRenderer::evictAllTextures() {}
int KelD3DRenderer::addBitmap(KelD3DBitmap*) { return -1; }
void KelD3DRenderer::drawBitmaps() {}
void KelD3DRenderer::dropDeviceCopies() {}
void KelD3DRenderer::resetTextures() {}
HRESULT KelD3DRenderer::restoreTextures() { return DD_OK; }
