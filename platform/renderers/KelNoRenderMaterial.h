/*
 * Stores what the setters are given and returns it through the getters, with no lighting computed
 * in between. The texture is the one outside object it holds, through kelHold; the colours are
 * copied into its own arrays. The getters for arrays return pointers into the material, valid only
 * while it lives.
 */
#pragma once
// A material that remembers its colours and texture for whoever asks, and loads nothing.
#include <cstring>

#include "KelMaterial.h"
#include "KelTexture.h"

class KelNoRenderMaterial final : public KelMaterial {
public:
    // Uses the same kelHold path as setTexture, with null as the new texture, to end the hold.
    ~KelNoRenderMaterial() override { kelHold<KelTexture>(texture_, nullptr); }

    void setTexture(KelTexture* texture) override { kelHold(texture_, texture); }
    void setAmbientIntensity(float value) override { ambientIntensity_ = value; }
    void setDiffuseColor(const float* rgb) override { copy(diffuse_, rgb); }
    void setSpecularColor(const float* rgb) override { copy(specular_, rgb); }
    void setEmissiveColor(const float* rgb) override { copy(emissive_, rgb); }
    void setShininess(float value) override { shininess_ = value; }
    // Stored as opacity in the fourth unlit component, which getAlpha reads: a transparency of
    // 0.25 becomes 0.75.
    void setTransparency(float value) override { unlit_[3] = 1.0f - value; }
    void resetDefaults() override {}
    bool unsupportedMaterialQuery(int) override { return false; }
    void setLighting(int value) override { lighting_ = value; }
    // The key is 0 whatever the settings, so it cannot tell two of these materials apart.
    int getKey(uint8_t, uint8_t) override { return 0; }
    int getStateMask(uint8_t, uint8_t) override { return 0; }
    void setAmbientColor(const float* rgb) override { copy(ambient_, rgb); }
    int getLighting() override { return lighting_; }
    KelTexture* getTexture() override { return texture_; }
    void apply(KelView*, int, int) override {}
    // Returned as set, not scaled by the ambient intensity: the defaults give 0.2, not 0.2 times
    // 0.2.
    const float* getAppliedAmbient() override { return ambient_; }
    float getAmbientIntensity() override { return ambientIntensity_; }
    const float* getAppliedDiffuse() override { return diffuse_; }
    const float* getSpecularColor() override { return specular_; }
    const float* getEmissiveColor() override { return emissive_; }
    const float* getUnlitColor() override { return unlit_; }
    float getShininess() override { return shininess_; }
    float getAlpha() override { return unlit_[3]; }
    void bindTexture(KelView*) override {}
    void updateDrawable() override {}

private:
    // Null keeps the old colour. Just three floats are copied, so callers need not supply an
    // alpha.
    static void copy(float* to, const float* rgb) {
        if (rgb) std::memcpy(to, rgb, 3 * sizeof(float));
    }

    KelTexture* texture_ = nullptr;
    float ambientIntensity_ = 0.2f;
    float ambient_[3] = {0.2f, 0.2f, 0.2f};
    float diffuse_[3] = {0.8f, 0.8f, 0.8f};
    float specular_[3] = {0.0f, 0.0f, 0.0f};
    float emissive_[3] = {0.0f, 0.0f, 0.0f};
    float unlit_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float shininess_ = 0.2f;
    int lighting_ = 1;
};
