#pragma once
// Render objects for the view's tests: a face set, a line set and a point set that draw
// through the view, a material that loads a fixed material block, a fog and a background
// with chosen values, and a texture that does nothing.
#include <cstdint>
#include <vector>

#include "KelBackground.h"
#include "KelBackgroundData.h"
#include "KelFaceSetBase.h"
#include "KelFog.h"
#include "KelLineSetBase.h"
#include "KelMaterial.h"
#include "KelMaterialBlock.h"
#include "KelPointSet.h"
#include "KelPointSetData.h"
#include "KelTexture.h"

class KelD3DView;

namespace d3dtest {

class StubFaceSet : public KelFaceSetBase {
public:
    // Rebuilds, prepares the view and draws, as the back-end's face sets do.
    void render(KelView* view) override;
};

// A face set of these coordinates and polygons (-1 separated) with these geometry flags;
// the caller owns the one reference.
StubFaceSet* makeFaceSet(const std::vector<float>& xyz, const std::vector<int>& index, int flags);

class StubLineSet : public KelLineSetBase {
public:
    void render(KelView* view) override;
};

class StubPointSet : public KelPointSet, public KelPointSetData {
public:
    std::vector<float> coordinates;
    std::vector<float> colors;

    void clear() override { coordinates.clear(); }
    void setCoordinates(KelCoordinates*) override {}
    void setColors(KelColors*) override {}
    void render(KelView* view) override;
    int getPointCount() const override { return int(coordinates.size() / 3); }
    const float* getPointCoordinates() const override { return coordinates.data(); }
    const float* getPointColors() const override { return colors.empty() ? nullptr : colors.data(); }
};

// Key 0x7 (lit with its diffuse, specular and emissive colours and alpha) in every
// situation; apply loads block into the view.
class StubMaterial : public KelMaterial {
public:
    KelMaterialBlock block;
    int key = 0x7;
    int stateMask = 0x11e;

    void setTexture(KelTexture*) override {}
    void setAmbientIntensity(float) override {}
    void setDiffuseColor(const float*) override {}
    void setSpecularColor(const float*) override {}
    void setEmissiveColor(const float*) override {}
    void setShininess(float) override {}
    void setTransparency(float value) override { block.alpha = 1.0f - value; }
    void resetDefaults() override {}
    bool unsupportedMaterialQuery(int) override { return false; }
    void setLighting(int) override {}
    int getKey(uint8_t, uint8_t) override { return key; }
    int getStateMask(uint8_t, uint8_t) override { return stateMask; }
    void setAmbientColor(const float*) override {}
    int getLighting() override { return 1; }
    KelTexture* getTexture() override { return nullptr; }
    void apply(KelView* view, int key, int flags) override;
    const float* getAppliedAmbient() override { return block.ambient; }
    float getAmbientIntensity() override { return 0.2f; }
    const float* getAppliedDiffuse() override { return block.diffuse; }
    const float* getSpecularColor() override { return block.specular; }
    const float* getEmissiveColor() override { return block.emissive; }
    const float* getUnlitColor() override { return block.unlitColor; }
    float getShininess() override { return block.shininess; }
    float getAlpha() override { return block.alpha; }
    void bindTexture(KelView*) override {}
    void updateDrawable() override {}
};

class StubFog : public KelFog {
public:
    int type = 0;
    float range = 0.0f;
    float color[3] = {0.0f, 0.0f, 0.0f};
    bool active = false;

    void setType(int value) override { type = value; }
    void setVisibilityRange(float value) override { range = value; }
    void setColor(const float* rgb) override;
    void attach(KelView* view) override;
    void detach(KelView* view) override;
    void refresh() override { active = range > 0.0f; }
    bool takeActive() override {
        bool was = active;
        active = false;
        return was;
    }
    int getType() override { return type; }
    float getRange() override { return range; }
    const float* getColor() override { return color; }
    bool isDirty() override { return false; }
    bool isActive() override { return active; }
};

// Records the view's projection when it draws and clips with its own projection.
class StubBackground : public KelBackground, public KelBackgroundData {
public:
    std::vector<std::vector<float>> seenProjections;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    KelFaceSet* faceSet = nullptr;

    void reset(float, float) override {}
    void setColor(const float*) override {}
    void setMatrix(const float*) override {}
    void setAffineMatrix(const float*) override {}
    void addFaceSet(KelFaceSet*, KelMaterial*) override {}
    bool unsupportedBackgroundQuery(int, int) override { return false; }
    void render(KelView* view) override;
    const float* getBackgroundMatrix() const override { return matrix; }
};

class StubTexture : public KelTexture {
public:
    bool setImage(const KelTextureImage&) override { return false; }
    void setOwner(KelTextureOwner*) override {}
    void markForReload() override {}
    void setRepeat(uint8_t, uint8_t) override {}
    bool createEmpty(const KelTextureImage&) override { return false; }
    bool lock(uint8_t**) override { return false; }
    bool unlock() override { return false; }
    int unsupportedTextureQuery(int, int) override { return 0; }
    void bind(KelView*) override {}
};

}  // namespace d3dtest
