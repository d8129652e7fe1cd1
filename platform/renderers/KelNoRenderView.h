/*
 * Answers the view interface without a device: frame calls report success, drawing calls ignore
 * their arguments, and capability queries say no. Model matrix, flags, texture and light slots are
 * still recorded, because other code may read them back. Camera calls are passed on to the base
 * class, while the model matrix is kept here. The getters for matrices and the culling volume
 * return pointers into the view, so they must not be used after it is destroyed.
 */
#pragma once
// The view of the NoRender back-end: every frame succeeds and shows nothing. It keeps the
// model matrix and the camera so that picking and collision work as with a drawing view.
#include "KelCullingBox.h"
#include "KelViewBase.h"

class KelNoRenderView final : public KelViewBase {
public:
    // One constant sizes lights_, bounds the slot searches and is the answer of getMaxLights, so
    // the three cannot drift apart.
    static constexpr int kMaxLights = 100;

    KelNoRenderView();
    ~KelNoRenderView() override;

    // The window handle and size are neither used nor kept here; the size reaches the view through
    // setViewport.
    int init(KelWindowHandle, int, int) override { return 0; }
    int setViewport(int width, int height, int x, int y) override;
    int getMaxLights() override { return kMaxLights; }
    int getInfoStrings(const char** description, const char** name, const char** detail) override;
    bool repaint() override { return true; }
    int paletteChanged(KelWindowHandle) override { return 0; }
    int queryNewPalette() override { return 0; }
    void realizePalette() override {}
    bool unsupported1(int) override { return false; }
    bool supportedQuery() override { return true; }
    bool unsupported2(int) override { return false; }
    bool setMatrix(const float* matrix) override;
    bool setAffineMatrix(const float* matrix) override;
    // The camera goes to the base class and leaves model_ untouched, so view and model matrices
    // can be set in either order.
    void setViewMatrix(const float* matrix) override { setCameraMatrix(matrix); }
    void adjustViewMatrix(const float* matrix) override { adjustCameraMatrix(matrix); }
    void setRasterPosition(float, float) override {}
    void startRender() override {}
    void endBackground() override {}
    // True here, as in repaint and present, reports a completed frame although no pixel was
    // produced.
    bool finishRender() override { return true; }
    bool unsupported3(int, int, int, int, int, int) override { return false; }
    void noOperation1() override {}
    // Any depth is accepted and none is stored, as there is no surface to convert.
    bool setColorDepth(int) override { return true; }
    void setTransparencyPass(bool) override {}
    bool unsupported4(int, int) override { return false; }
    bool setModes(uint32_t, uint32_t) override { return true; }
    bool unsupported5(int) override { return false; }
    bool unsupported6(int) override { return false; }
    bool unsupported7(int, int) override { return false; }
    void setTextureTransform(const float*) override {}
    // The answer is no for each capability number, known or not.
    bool getCapability(int) override { return false; }
    bool setDepthTest(bool) override { return true; }
    void sysColorChanged() override {}
    void setErrorCallback(KelErrorCallback*) override {}
    void getTextureSizeLimits(int* minWidth, int* minHeight, int* maxWidth, int* maxHeight) override;
    void beginTraversal(int) override {}
    void endTraversal(int) override {}
    void afterTraversal() override {}
    uint8_t getBaseFlag() override { return baseFlag_; }
    void prepareDraw(uint32_t, uint32_t) override {}
    // Bits add up over calls: setting 4 on top of 1 gives 5, and clearing 1 then leaves 4.
    void setMaterialFlags(uint32_t bits) override { materialFlags_ |= bits; }
    void clearMaterialFlags(uint32_t bits) override { materialFlags_ &= ~bits; }
    void setLightingValue(int value) override { lightingValue_ = value; }
    void setTexture(KelTexture* texture) override { texture_ = texture; }
    const KelCullingBox* getCullingVolume() override { return &culling_; }
    const float* getModelMatrix() override { return model_; }
    // Nothing is recomputed, unlike the name suggests; the caller gets the identity matrix.
    const float* updateProjection() override { return projection_; }
    void setStippleTransparency(KelMaterial*) override {}
    uint32_t setPrimitiveState(uint32_t state, const void*) override;
    void noOperation2() override {}
    KelMaterial* createMaterial() override;
    // Leaves primitiveState_ as it was, so the next setPrimitiveState still returns the value
    // stored before this call.
    int resetPrimitiveState(uint32_t, uint32_t) override { return 0; }
    void applyFog() override {}
    void fogOff() override {}
    int addLight(KelLight* light) override;
    void replaceLight(int index, KelLight* light) override;
    void removeLight(int index) override;
    void drawLineSet(uint32_t, KelLineSet*) override {}
    void drawPointSet(uint32_t, KelPointSet*) override {}
    void drawFaceSet(uint32_t, KelFaceSet*) override {}
    bool present() override { return true; }

private:
    // These two arrays have no initialiser; the constructor must fill them before a getter hands
    // them out.
    float model_[16];
    float projection_[16];
    KelCullingBox culling_;
    // Slots of the active light list; the view takes no reference.
    KelLight* lights_[kMaxLights] = {};
};
