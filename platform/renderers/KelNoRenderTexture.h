#pragma once
// A texture that keeps nothing: the NoRender back-end draws no pixels.
#include "KelTexture.h"

class KelNoRenderTexture final : public KelTexture {
public:
    bool setImage(const KelTextureImage&) override { return true; }
    void setOwner(KelTextureOwner*) override {}
    void markForReload() override {}
    void setRepeat(uint8_t, uint8_t) override {}
    bool createEmpty(const KelTextureImage&) override { return true; }
    // No pixels to hand out.
    bool lock(uint8_t** pixels) override {
        if (pixels) *pixels = nullptr;
        return false;
    }
    bool unlock() override { return false; }
    int unsupportedTextureQuery(int, int) override { return 0; }
    void bind(KelView*) override {}
};
