#pragma once
// The render view of the Direct3D back-end: one per engine view and window. It owns the
// device layer and the vertex pipeline, keeps the frame's state (matrices, modes and
// primitive state, lights, fog, texture transform) and draws face sets, line sets and point
// sets through the pipeline. Without a device, or before init succeeds, every operation
// does nothing or answers its default.
#include <cstdint>
#include <memory>

#include "KelD3DDeviceOwner.h"
#include "KelPrimitiveSink.h"
#include "KelVertexPipeline.h"
#include "KelViewBase.h"

class KelD3DRenderer;

class KelD3DView : public KelViewBase, public KelD3DDeviceOwner, private KelPrimitiveSink {
public:
    static constexpr int kMaxLights = KelVertexPipeline::kMaxLights;

    KelD3DView();
    ~KelD3DView() override;

    int init(KelWindowHandle window, int flag, int allowHardware) override;
    int setViewport(int width, int height, int x, int y) override;
    int getMaxLights() override { return kMaxLights; }
    int getInfoStrings(const char** description, const char** name, const char** detail) override;
    bool repaint() override;
    int paletteChanged(KelWindowHandle) override { return 0; }
    int queryNewPalette() override { return 0; }
    void realizePalette() override;
    bool unsupported1(int) override { return false; }
    bool supportedQuery() override { return true; }
    bool unsupported2(int) override { return false; }
    bool setMatrix(const float* matrix) override;
    bool setAffineMatrix(const float* matrix) override;
    void setViewMatrix(const float* matrix) override;
    void adjustViewMatrix(const float* matrix) override;
    void setRasterPosition(float x, float y) override;
    void startRender() override;
    void endBackground() override {}
    bool finishRender() override;
    bool unsupported3(int, int, int, int, int, int) override { return false; }
    void noOperation1() override {}
    bool setColorDepth(int) override { return false; }
    void setTransparencyPass(bool on) override;
    bool unsupported4(int, int) override { return false; }
    bool setModes(uint32_t value, uint32_t mask) override;
    bool unsupported5(int) override { return false; }
    bool unsupported6(int) override { return false; }
    bool unsupported7(int, int) override { return false; }
    void setTextureTransform(const float* transform) override { pipeline_.setTextureTransform(transform); }
    bool getCapability(int id) override;
    bool setDepthTest(bool on) override;
    void sysColorChanged() override {}
    void setErrorCallback(KelErrorCallback* callback) override;
    void getTextureSizeLimits(int* minWidth, int* minHeight, int* maxWidth, int* maxHeight) override;
    void beginTraversal(int) override {}
    void endTraversal(int) override {}
    void afterTraversal() override {}
    uint8_t getBaseFlag() override { return baseFlag_; }
    void prepareDraw(uint32_t flags, uint32_t mask) override;
    void setMaterialFlags(uint32_t bits) override { materialFlags_ |= bits; }
    void clearMaterialFlags(uint32_t bits) override { materialFlags_ &= ~bits; }
    void setLightingValue(int value) override { lightingValue_ = value; }
    void setTexture(KelTexture* texture) override;
    const KelCullingBox* getCullingVolume() override { return pipeline_.getCullingVolume(); }
    const float* getModelMatrix() override { return pipeline_.getModelMatrix(); }
    const float* updateProjection() override;
    void setStippleTransparency(KelMaterial* material) override;
    uint32_t setPrimitiveState(uint32_t state, const void* ignored) override;
    void noOperation2() override {}
    KelMaterial* createMaterial() override;
    int resetPrimitiveState(uint32_t state, uint32_t flags) override;
    void applyFog() override;
    void fogOff() override;
    int addLight(KelLight* light) override;
    void replaceLight(int index, KelLight* light) override;
    void removeLight(int index) override;
    void drawLineSet(uint32_t flags, KelLineSet* lineSet) override;
    void drawPointSet(uint32_t flags, KelPointSet* pointSet) override;
    void drawFaceSet(uint32_t flags, KelFaceSet* faceSet) override;
    bool present() override;

    // ---- for the other render objects of the back-end ----
    // The current material's alpha while blending (primitive-state bit 0x20), else 1.
    float getCurrentAlpha();
    // False without a current material or when it cannot show (fully transparent).
    bool isMaterialVisible() const;
    // The primitive state, narrowed by the current material's state mask.
    uint32_t getDrawMask(uint32_t flags);
    KelSpecularTable* getSpecularTable(float exponent) { return pipeline_.getSpecularTable(exponent); }
    // Written by materials when they apply themselves.
    KelMaterialBlock& getMaterialBlock() { return pipeline_.getMaterialBlock(); }
    // The frame's projection (the background derives its own from it).
    const float* getProjection() const { return pipeline_.getProjection(); }
    // The projection the background draws with, for clipping its triangles.
    void setBackgroundProjection(const float* matrix) { pipeline_.setBackgroundProjection(matrix); }

    // ---- state, for the rest of the back-end and for tests ----
    KelD3DRenderer* getDevice() const override { return device_.get(); }
    KelVertexPipeline& getPipeline() { return pipeline_; }
    uint32_t getModeWord() const { return modeWord_; }
    uint32_t getTransparencyState() const { return transparencyState_; }
    int getTextureFilter() const { return textureFilter_; }
    int getActiveLightCount() const { return pipeline_.getActiveLightCount(); }
    int getPositionalLightCount() const { return pipeline_.getPositionalLightCount(); }
    int getRasterX() const { return rasterX_; }
    int getRasterY() const { return rasterY_; }
    // Bitmaps advance the raster position as they draw.
    void moveRasterPosition(int dx, int dy) {
        rasterX_ += dx;
        rasterY_ += dy;
    }
    uint8_t getTexturesOff() const { return texturesOff_; }
    int getLightingValue() const { return lightingValue_; }
    KelTexture* getCurrentTexture() const { return texture_; }
    bool isFrameStarted() const { return frameStarted_; }
    bool isTransparencyPass() const { return transparencyPass_; }
    bool isWireframe() const { return wireframe_; }
    bool isLitColorMaterial() const { return litColorMaterial_; }
    int getDeviceFogKind() const { return deviceFogKind_; }
    uint32_t getFogColorPacked() const { return fogColorPacked_; }

private:
    // KelPrimitiveSink: the pipeline's output goes to the device.
    void drawPrimitive(int kind, int count, const KelLitVertex* vertices) override;
    void setStipplePattern(const uint8_t* pattern) override;

    bool deviceReady() const;
    void refreshFogKind();
    void sendTexture();

    std::unique_ptr<KelD3DRenderer> device_;
    KelVertexPipeline pipeline_;
    KelWindowHandle window_ = nullptr;
    KelErrorCallback* errorCallback_ = nullptr;
    bool frameStarted_ = false;
    bool transparencyPass_ = false;
    uint32_t modeWord_ = 0;
    int textureFilter_ = 1;
    int defaultTextureFilter_ = 2;
    bool transparencyResetPending_ = true;
    bool litColorMaterial_ = false;
    bool wireframe_ = false;
    int deviceFogKind_ = 0;
    uint32_t fogColorPacked_ = 0;
    float fogColor_[3] = {0.0f, 0.0f, 0.0f};
};
