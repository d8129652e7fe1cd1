#pragma once
// The part of a render view that every back-end shares: current material, background and
// fog, the camera record, the viewport size, the material bits loaded into the view and
// the primitive-state word. Back-end views derive from it, read and write its state
// directly, and supply the other operations of KelView.
#include <cstdint>

#include "KelFrustum.h"
#include "KelView.h"

class KelViewBase : public KelView {
public:
    // Primitive-state bits the base sets in applyMaterial.
    static constexpr uint32_t kTexturing = 0x1;
    static constexpr uint32_t kLighting = 0x2;
    static constexpr uint32_t kColorModulation = 0x4;
    static constexpr uint32_t kOneSided = 0x8;
    static constexpr uint32_t kCounterClockwise = 0x10;
    static constexpr uint32_t kTransparencyBits = 0x20 | 0x40 | 0x80;

    ~KelViewBase() override;

    void setBackground(KelBackground* background) override { background_ = background; }
    void setNearDistance(float distance) override { frustum_.setNear(distance); }
    void setFarDistance(float distance) override { frustum_.setFar(distance); }
    void baseReserved1() override {}
    void baseReserved2() override {}
    void setFieldOfView(float value) override { frustum_.setFieldOfView(value); }
    void baseReserved3() override {}
    // A new material empties the material bits: nothing of it is loaded yet. Null makes the
    // view's own default material current (unlit white), made once with createMaterial.
    void setMaterial(KelMaterial* material) override;
    void setFog(KelFog* fog) override { fog_ = fog; }
    void afterInit() override {}
    // Loads the current material for geometry with the draw-flag word flags (KelDrawFlag)
    // and sets the primitive state: texturing and lighting only where mask passes the
    // material key's texture and lighting bits, one-sided and winding from flags.
    void applyMaterial(uint32_t flags, uint32_t mask) override;
    void beginFrame() override {}

    // The base part of setViewport: the size the frustum update uses.
    void setViewportSize(int width, int height, int x, int y);
    // The camera-matrix operations behind setViewMatrix and adjustViewMatrix.
    void setCameraMatrix(const float* matrix) { frustum_.setCamera(matrix); }
    void adjustCameraMatrix(const float* matrix) { frustum_.adjustCamera(matrix); }

    KelFrustum& getFrustum() { return frustum_; }
    KelMaterial* getMaterial() const { return material_; }
    // Null until setMaterial(null) first needs it.
    KelMaterial* getDefaultMaterial() const { return defaultMaterial_; }
    KelBackground* getBackground() const { return background_; }
    KelFog* getFog() const { return fog_; }
    int getWidth() const { return frustum_.getWidth(); }
    int getHeight() const { return frustum_.getHeight(); }
    uint32_t getMaterialFlags() const { return materialFlags_; }
    uint32_t getPrimitiveState() const { return primitiveState_; }

protected:
    KelViewBase() = default;

    uint8_t texturesOff_ = 0;
    uint8_t baseFlag_ = 0;
    uint32_t transparencyState_ = 0;
    // Current objects; their holders keep them alive, the view takes no reference.
    KelMaterial* material_ = nullptr;
    KelBackground* background_ = nullptr;
    KelFog* fog_ = nullptr;
    int lightingValue_ = 0;
    KelTexture* texture_ = nullptr;
    KelFrustum frustum_;
    uint32_t materialFlags_ = 0;
    uint32_t primitiveState_ = 0;
    int rasterX_ = 0;
    int rasterY_ = 0;

private:
    // Owned: shapes without an appearance draw with it.
    KelMaterial* defaultMaterial_ = nullptr;
};
