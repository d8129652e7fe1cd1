#pragma once

#include <string>
#include <vector>

#include "KelView.h"

namespace viewtest {

// A back-end view that does nothing but write down each call the engine makes, in order,
// as "name(arguments)"; matrices as sixteen numbers.
class RecordingKelView : public KelView {
public:
  // With a log, each call also goes there as "view.<call>", in order with other objects.
  explicit RecordingKelView(std::vector<std::string>* log = nullptr) : mLog(log) {}

  std::vector<std::string> calls;
  // The calls whose text starts with prefix.
  std::vector<std::string> callsTo(const std::string& prefix) const;
  // Answers of the calls that return something.
  int initResult = 0;
  int maxLights = 8;
  // Whether getInfoStrings answers anything.
  bool hasInfoStrings = true;
  // Texture limits (minimum width, minimum height, maximum width, maximum height) and
  // whether textures may be non-square (capability 6).
  int textureLimits[4] = {2, 2, 512, 512};
  bool nonSquareTextures = true;
  // The material of the last setMaterial (not held).
  KelMaterial* material = nullptr;

  int init(KelWindowHandle window, int flag, int allowHardware) override;
  int setViewport(int width, int height, int x, int y) override;
  int getMaxLights() override;
  int getInfoStrings(const char** description, const char** name, const char** detail) override;
  bool repaint() override;
  int paletteChanged(KelWindowHandle) override;
  int queryNewPalette() override;
  void realizePalette() override;
  void setBackground(KelBackground* background) override;
  void setNearDistance(float distance) override;
  void setFarDistance(float distance) override;
  void baseReserved1() override {}
  void baseReserved2() override {}
  bool unsupported1(int) override { return false; }
  bool supportedQuery() override { return false; }
  bool unsupported2(int) override { return false; }
  bool setMatrix(const float* matrix) override;
  bool setAffineMatrix(const float* matrix) override;
  void setViewMatrix(const float* matrix) override;
  void adjustViewMatrix(const float* matrix) override;
  void setFieldOfView(float value) override;
  void baseReserved3() override {}
  void setRasterPosition(float x, float y) override;
  void startRender() override;
  void endBackground() override;
  bool finishRender() override;
  bool unsupported3(int, int, int, int, int, int) override { return false; }
  void noOperation1() override {}
  bool setColorDepth(int depth) override;
  void setTransparencyPass(bool on) override;
  bool unsupported4(int, int) override { return false; }
  bool setModes(uint32_t value, uint32_t mask) override;
  bool unsupported5(int) override { return false; }
  bool unsupported6(int) override { return false; }
  void setMaterial(KelMaterial* material) override;
  bool unsupported7(int, int) override { return false; }
  void setTextureTransform(const float* transform) override;
  bool getCapability(int id) override;
  bool setDepthTest(bool on) override;
  void sysColorChanged() override {}
  void setErrorCallback(KelErrorCallback* callback) override;
  void getTextureSizeLimits(int* minWidth, int* minHeight, int* maxWidth, int* maxHeight) override;
  void beginTraversal(int value) override;
  void endTraversal(int value) override;
  void afterTraversal() override;
  uint8_t getBaseFlag() override { return 0; }
  void setFog(KelFog* fog) override;
  void prepareDraw(uint32_t flags, uint32_t mask) override;
  void afterInit() override {}
  void setMaterialFlags(uint32_t bits) override;
  void clearMaterialFlags(uint32_t bits) override;
  void setLightingValue(int value) override;
  void setTexture(KelTexture* texture) override;
  const KelCullingBox* getCullingVolume() override { return nullptr; }
  const float* getModelMatrix() override { return mModel; }
  const float* updateProjection() override { return mModel; }
  void setStippleTransparency(KelMaterial*) override {}
  uint32_t setPrimitiveState(uint32_t state, const void*) override { return state; }
  void applyMaterial(uint32_t, uint32_t) override {}
  void noOperation2() override {}
  KelMaterial* createMaterial() override { return nullptr; }
  int resetPrimitiveState(uint32_t, uint32_t) override { return 0; }
  void beginFrame() override;
  void applyFog() override {}
  void fogOff() override {}
  int addLight(KelLight* light) override;
  void replaceLight(int index, KelLight* light) override;
  void removeLight(int index) override;
  void drawLineSet(uint32_t flags, KelLineSet* lineSet) override;
  void drawPointSet(uint32_t flags, KelPointSet* pointSet) override;
  void drawFaceSet(uint32_t flags, KelFaceSet* faceSet) override;
  bool present() override;

  // Sixteen numbers as the calls record them.
  static std::string matrixText(const float* matrix);

private:
  void record(std::string call)
  {
    if (mLog) mLog->push_back("view." + call);
    calls.push_back(std::move(call));
  }

  std::vector<std::string>* mLog;

  float mModel[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int mLights = 0;
};

}  // namespace viewtest
