#pragma once
// One texture image in the back-end's own pixel layout.
#include <cstdint>
#include <memory>
#include <utility>

#include "KelObject.h"
#include "KelTextureImage.h"

class KelTextureOwner;
class KelView;

class KelTexture : public KelObject {
public:
    virtual bool setImage(const KelTextureImage& image) = 0;
    virtual void setOwner(KelTextureOwner* owner) = 0;
    virtual void markForReload() = 0;
    virtual void setRepeat(uint8_t repeatS, uint8_t repeatT) = 0;
    virtual bool createEmpty(const KelTextureImage& image) = 0;
    virtual bool lock(uint8_t** pixels) = 0;
    virtual bool unlock() = 0;
    virtual int unsupportedTextureQuery(int a, int b) = 0;
    virtual void bind(KelView* view) = 0;

    // Something the texture's maker keeps with it, let go with the texture (the engine's
    // hold on what the world's textures may take).
    void keep(std::shared_ptr<void> kept) { kept_ = std::move(kept); }

protected:
    KelTexture() : KelObject(KelObjectType::Texture) {}

private:
    std::shared_ptr<void> kept_;
};
