#pragma once
// Small render objects for the utility library's tests and fuzz target: a face set and a
// line set that draw nothing, a view that records what the base asks of it, a material
// with chosen keys that records what it is asked to apply, and a log capture.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KelCullingBox.h"
#include "KelFaceSetBase.h"
#include "KelFloatArray.h"
#include "KelLineSetBase.h"
#include "KelMaterial.h"
#include "KelViewBase.h"
#include "ZpLog.h"
#include "ZptVec3f.h"

namespace keltest {

// Owns one reference.
struct Releaser {
    void operator()(KelObject* object) const { object->release(); }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

class TestFaceSet : public KelFaceSetBase {
public:
    void render(KelView*) override {}
};

class TestLineSet : public KelLineSetBase {
public:
    void render(KelView*) override {}
};

// Fills an array of the given kind; the caller owns the one reference.
template <class Array>
Array* makeArray(const std::vector<float>& values) {
    auto* array = new Array();
    array->setData(values.data(), int(values.size()) / array->getWidth());
    return array;
}

// Hands an array to a setter and lets go of the creator's reference, as the engine does.
template <class Array, class Object, class Setter>
void give(Object& object, Setter setter, const std::vector<float>& values) {
    Array* array = makeArray<Array>(values);
    (object.*setter)(array);
    array->release();
}

// A face set with these coordinates (x, y, z triples), coordinate index list and flags.
Ref<TestFaceSet> makeFaceSet(const std::vector<float>& coordinates, const std::vector<int>& coordIndex, int flags);

// Corner k of triangle t, and the triangle's area vector times two.
ZptVec3f corner(const KelTriangleMesh& mesh, int t, int k);
ZptVec3f triangleCross(const KelTriangleMesh& mesh, int t);

// Empty when every index of the mesh lies inside its array, else what is wrong.
std::string checkMesh(const KelTriangleMesh& mesh);

// An index list of a mesh, wherever the mesh reads it.
inline std::vector<int> listOf(std::span<const int> list) { return std::vector<int>(list.begin(), list.end()); }

// A view whose own operations do nothing, except that the primitive state and the model
// matrix are kept and every setPrimitiveState is recorded.
class RecordingView : public KelViewBase {
public:
    RecordingView();

    std::vector<uint32_t> primitiveStates;
    float model[16];
    KelCullingBox culling;
    uint8_t& texturesOff() { return texturesOff_; }
    uint32_t& materialFlags() { return materialFlags_; }

    int init(KelWindowHandle, int, int) override { return 0; }
    int setViewport(int width, int height, int x, int y) override;
    int getMaxLights() override { return 100; }
    int getInfoStrings(const char**, const char**, const char**) override { return 0; }
    bool repaint() override { return true; }
    int paletteChanged(KelWindowHandle) override { return 0; }
    int queryNewPalette() override { return 0; }
    void realizePalette() override {}
    bool unsupported1(int) override { return false; }
    bool supportedQuery() override { return true; }
    bool unsupported2(int) override { return false; }
    bool setMatrix(const float* matrix) override;
    bool setAffineMatrix(const float*) override { return true; }
    void setViewMatrix(const float* matrix) override { setCameraMatrix(matrix); }
    void adjustViewMatrix(const float* matrix) override { adjustCameraMatrix(matrix); }
    void setRasterPosition(float, float) override {}
    void startRender() override {}
    void endBackground() override {}
    bool finishRender() override { return true; }
    bool unsupported3(int, int, int, int, int, int) override { return false; }
    void noOperation1() override {}
    bool setColorDepth(int) override { return false; }
    void setTransparencyPass(bool) override {}
    bool unsupported4(int, int) override { return false; }
    bool setModes(uint32_t, uint32_t) override { return true; }
    bool unsupported5(int) override { return false; }
    bool unsupported6(int) override { return false; }
    bool unsupported7(int, int) override { return false; }
    void setTextureTransform(const float*) override {}
    bool getCapability(int) override { return false; }
    bool setDepthTest(bool) override { return true; }
    void sysColorChanged() override {}
    void setErrorCallback(KelErrorCallback*) override {}
    void getTextureSizeLimits(int*, int*, int*, int*) override {}
    void beginTraversal(int) override {}
    void endTraversal(int) override {}
    void afterTraversal() override {}
    uint8_t getBaseFlag() override { return baseFlag_; }
    void prepareDraw(uint32_t flags, uint32_t mask) override { applyMaterial(flags, mask); }
    void setMaterialFlags(uint32_t bits) override { materialFlags_ |= bits; }
    void clearMaterialFlags(uint32_t bits) override { materialFlags_ &= ~bits; }
    void setLightingValue(int value) override { lightingValue_ = value; }
    void setTexture(KelTexture* texture) override { texture_ = texture; }
    const KelCullingBox* getCullingVolume() override { return &culling; }
    const float* getModelMatrix() override { return model; }
    const float* updateProjection() override { return model; }
    void setStippleTransparency(KelMaterial*) override {}
    uint32_t setPrimitiveState(uint32_t state, const void*) override;
    void noOperation2() override {}
    KelMaterial* createMaterial() override { return nullptr; }
    int resetPrimitiveState(uint32_t, uint32_t) override { return 0; }
    void applyFog() override {}
    void fogOff() override {}
    int addLight(KelLight*) override { return -1; }
    void replaceLight(int, KelLight*) override {}
    void removeLight(int) override {}
    void drawLineSet(uint32_t, KelLineSet*) override {}
    void drawPointSet(uint32_t, KelPointSet*) override {}
    void drawFaceSet(uint32_t, KelFaceSet*) override {}
    bool present() override { return true; }
};

// Answers chosen keys and state masks per situation (bit 0: textures in use, bit 1:
// normals and colours both given) and records every query and apply.
class RecordingMaterial : public KelMaterial {
public:
    int keys[4] = {0x11, 0x11, 0x11, 0x11};
    int stateMasks[4] = {0x11c, 0x11c, 0x11c, 0x11c};
    std::vector<std::pair<int, int>> keyQueries;  // texturesOff, bothFlags
    std::vector<std::pair<int, int>> applied;     // key, flags
    // Material bits each apply loads into the view, as a real material records them.
    bool recordFlags = true;

    void setTexture(KelTexture*) override {}
    void setAmbientIntensity(float) override {}
    void setDiffuseColor(const float*) override {}
    void setSpecularColor(const float*) override {}
    void setEmissiveColor(const float*) override {}
    void setShininess(float) override {}
    void setTransparency(float) override {}
    void resetDefaults() override {}
    bool unsupportedMaterialQuery(int) override { return false; }
    void setLighting(int) override {}
    int getKey(uint8_t texturesOff, uint8_t bothFlags) override;
    int getStateMask(uint8_t texturesOff, uint8_t bothFlags) override;
    void setAmbientColor(const float*) override {}
    int getLighting() override { return 0; }
    KelTexture* getTexture() override { return nullptr; }
    void apply(KelView* view, int key, int flags) override;
    const float* getAppliedAmbient() override { return colour_; }
    float getAmbientIntensity() override { return 0.0f; }
    const float* getAppliedDiffuse() override { return colour_; }
    const float* getSpecularColor() override { return colour_; }
    const float* getEmissiveColor() override { return colour_; }
    const float* getUnlitColor() override { return colour_; }
    float getShininess() override { return 0.0f; }
    float getAlpha() override { return 1.0f; }
    void bindTexture(KelView*) override {}
    void updateDrawable() override {}

private:
    static int situation(uint8_t texturesOff, uint8_t bothFlags) { return (texturesOff ? 0 : 1) + (bothFlags ? 2 : 0); }
    float colour_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// Collects warnings while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(const std::string& piece) const;

private:
    static void receive(void* self, ZpLevel level, const char* text);
    ZpLog log_;
    std::vector<std::string> lines_;
};

}  // namespace keltest
