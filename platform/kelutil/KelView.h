#pragma once
// The render target of a back-end: one per engine view and window. The engine drives
// every frame through these operations; their order is the contract between the engine
// and every back-end, so new operations never go in between.
#include <cstdint>

#include "KelObject.h"

class KelBackground;
class KelCullingBox;
class KelErrorCallback;
class KelFaceSet;
class KelFog;
class KelLight;
class KelLineSet;
class KelMaterial;
class KelPointSet;
class KelTexture;

// The window layer's handle; opaque to the render objects.
using KelWindowHandle = void*;

class KelView : public KelObject {
public:
    virtual int init(KelWindowHandle window, int flag, int allowHardware) = 0;
    // 0 on success, 1 when the surfaces cannot be resized.
    virtual int setViewport(int width, int height, int x, int y) = 0;
    virtual int getMaxLights() = 0;
    virtual int getInfoStrings(const char** description, const char** name, const char** detail) = 0;
    virtual bool repaint() = 0;
    virtual int paletteChanged(KelWindowHandle window) = 0;
    virtual int queryNewPalette() = 0;
    virtual void realizePalette() = 0;
    virtual void setBackground(KelBackground* background) = 0;
    virtual void setNearDistance(float distance) = 0;
    virtual void setFarDistance(float distance) = 0;
    virtual void baseReserved1() = 0;
    virtual void baseReserved2() = 0;
    virtual bool unsupported1(int value) = 0;
    virtual bool supportedQuery() = 0;
    virtual bool unsupported2(int value) = 0;
    // Sixteen floats row by row, translation in elements 12 to 14.
    virtual bool setMatrix(const float* matrix) = 0;
    // Translation first, then the 3x3 part row by row.
    virtual bool setAffineMatrix(const float* matrix) = 0;
    virtual void setViewMatrix(const float* matrix) = 0;
    virtual void adjustViewMatrix(const float* matrix) = 0;
    // The camera's value: twice the tangent of the vertical half-angle.
    virtual void setFieldOfView(float value) = 0;
    virtual void baseReserved3() = 0;
    virtual void setRasterPosition(float x, float y) = 0;
    virtual void startRender() = 0;
    virtual void endBackground() = 0;
    virtual bool finishRender() = 0;
    virtual bool unsupported3(int a, int b, int c, int d, int e, int f) = 0;
    virtual void noOperation1() = 0;
    virtual bool setColorDepth(int depth) = 0;
    virtual void setTransparencyPass(bool on) = 0;
    virtual bool unsupported4(int a, int b) = 0;
    virtual bool setModes(uint32_t value, uint32_t mask) = 0;
    virtual bool unsupported5(int value) = 0;
    virtual bool unsupported6(int value) = 0;
    virtual void setMaterial(KelMaterial* material) = 0;
    virtual bool unsupported7(int a, int b) = 0;
    // Six floats (u' = m0 u + m1 v + m2, v' = m3 u + m4 v + m5) or null for the identity.
    virtual void setTextureTransform(const float* transform) = 0;
    virtual bool getCapability(int id) = 0;
    virtual bool setDepthTest(bool on) = 0;
    virtual void sysColorChanged() = 0;
    virtual void setErrorCallback(KelErrorCallback* callback) = 0;
    virtual void getTextureSizeLimits(int* minWidth, int* minHeight, int* maxWidth, int* maxHeight) = 0;
    virtual void beginTraversal(int value) = 0;
    virtual void endTraversal(int value) = 0;
    virtual void afterTraversal() = 0;
    virtual uint8_t getBaseFlag() = 0;
    virtual void setFog(KelFog* fog) = 0;
    virtual void prepareDraw(uint32_t flags, uint32_t mask) = 0;
    virtual void afterInit() = 0;
    virtual void setMaterialFlags(uint32_t bits) = 0;
    virtual void clearMaterialFlags(uint32_t bits) = 0;
    virtual void setLightingValue(int value) = 0;
    virtual void setTexture(KelTexture* texture) = 0;
    virtual const KelCullingBox* getCullingVolume() = 0;
    virtual const float* getModelMatrix() = 0;
    virtual const float* updateProjection() = 0;
    virtual void setStippleTransparency(KelMaterial* material) = 0;
    virtual uint32_t setPrimitiveState(uint32_t state, const void* ignored) = 0;
    virtual void applyMaterial(uint32_t flags, uint32_t mask) = 0;
    virtual void noOperation2() = 0;
    virtual KelMaterial* createMaterial() = 0;
    virtual int resetPrimitiveState(uint32_t state, uint32_t flags) = 0;
    virtual void beginFrame() = 0;
    virtual void applyFog() = 0;
    virtual void fogOff() = 0;
    // Index 0 to 99 in the active light list, or -1 when it is full.
    virtual int addLight(KelLight* light) = 0;
    virtual void replaceLight(int index, KelLight* light) = 0;
    virtual void removeLight(int index) = 0;
    virtual void drawLineSet(uint32_t flags, KelLineSet* lineSet) = 0;
    virtual void drawPointSet(uint32_t flags, KelPointSet* pointSet) = 0;
    virtual void drawFaceSet(uint32_t flags, KelFaceSet* faceSet) = 0;
    virtual bool present() = 0;

protected:
    KelView() : KelObject(KelObjectType::View) {}
};
