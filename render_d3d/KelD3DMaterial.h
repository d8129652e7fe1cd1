#pragma once
// A material of this back-end. It turns its colours and texture into a lighting-state key
// and a primitive-state mask per situation (textures in use or not, geometry with both
// normals and colours or not), and loads itself into the view by one of 128 apply entries.
#include <cstdint>

#include "KelMaterial.h"

class KelVertexPipeline;

class KelD3DMaterial : public KelMaterial {
public:
    // What an apply entry writes besides the view's own flag and lighting operations.
    struct Target {
        // Its material block takes the colours, its cache gives the specular tables.
        KelVertexPipeline* pipeline = nullptr;
        // Lighting with colour material: the unlit diffuse entries load only then.
        bool litColorMaterial = false;
    };

    KelD3DMaterial();
    ~KelD3DMaterial() override;

    void setTexture(KelTexture* texture) override;
    void setAmbientIntensity(float value) override;
    void setDiffuseColor(const float* rgb) override;
    void setSpecularColor(const float* rgb) override;
    void setEmissiveColor(const float* rgb) override;
    void setShininess(float value) override;
    void setTransparency(float value) override;
    void resetDefaults() override;
    bool unsupportedMaterialQuery(int) override { return false; }
    void setLighting(int value) override { lightingWord_ = value; }
    int getKey(uint8_t texturesOff, uint8_t bothFlags) override;
    int getStateMask(uint8_t texturesOff, uint8_t bothFlags) override;
    void setAmbientColor(const float* rgb) override;
    int getLighting() override { return lightingWord_; }
    KelTexture* getTexture() override { return texture_; }
    // The view must be this back-end's view; any other view gets nothing.
    void apply(KelView* view, int key, int flags) override;
    const float* getAppliedAmbient() override { return appliedAmbient_; }
    float getAmbientIntensity() override { return ambientIntensity_; }
    const float* getAppliedDiffuse() override { return appliedDiffuse_; }
    const float* getSpecularColor() override { return specularColor_; }
    const float* getEmissiveColor() override { return emissiveColor_; }
    const float* getUnlitColor() override { return unlitColor_; }
    float getShininess() override { return shininess_; }
    float getAlpha() override { return alpha_; }
    void bindTexture(KelView* view) override;
    void updateDrawable() override;

    // The apply entry of key (0 to 127) with the view's flag operations going to view and
    // the colours to target.
    void applyTo(KelView* view, const Target& target, int key, int flags);

    bool isDrawable() const { return drawable_; }
    const float* getAmbientColor() const { return ambientColor_; }
    const float* getDiffuseColor() const { return diffuseColor_; }
    const float* getAmbientGrey() const { return ambientGrey_; }

private:
    void leaveUnlitDefaults();
    void rebuildTables();
    int situation(uint8_t texturesOff, uint8_t bothFlags);

    bool drawable_ = true;
    bool dirty_ = true;
    bool unlitDefaults_ = true;
    int lightingWord_ = 0;
    int keys_[4] = {};
    int stateMasks_[4] = {};
    float ambientColor_[3] = {};
    float diffuseColor_[3] = {};
    float ambientIntensity_ = 0.2f;
    float appliedAmbient_[3] = {};
    float appliedDiffuse_[3] = {};
    float specularColor_[3] = {};
    float emissiveColor_[3] = {};
    float ambientGrey_[3] = {};
    float unlitColor_[4] = {};
    float shininess_ = 0.0f;
    float alpha_ = 1.0f;
    KelTexture* texture_ = nullptr;
};
