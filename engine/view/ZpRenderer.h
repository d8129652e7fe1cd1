#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VbColor.h"
#include "ZpCamera.h"
#include "ZpLightManager.h"
#include "ZpPickRenderer.h"
#include "ZpTextureFiles.h"
#include "ZptMatrix.h"

class KelBackground;
class KelFaceSet;
class KelFactory;
class KelFog;
class KelTexCoords;
class KelCoordinates;
class KelTexture;
class KelView;
class ZpAppearanceSetUp;
class ZpBackgroundSetUp;
class ZpDrawBudget;
class ZpBox3f;
class ZpFogSetUp;
class ZpFrontToBackSetUp;
class ZpHeadContainer;
class ZpImage;
class ZpKelManager;
class ZpLightValues;
class ZpNode;
class ZpPickManager;
class ZpPlayerPrefs;
class ZpRenderTarget;
class ZpRendererErrorCallback;
class ZpTextureTransformSource;

// The per-view object through which the scene graph reaches the render back-end: the
// camera, the model-matrix stack, texture-transform state, fog, lights and the transparent
// shapes drawn last, far to near. Made with the view's windows; every other operation runs
// on the scene's transaction thread.
class ZpRenderer : public ZpPickRenderer {
public:
  // Flag bits.
  static constexpr uint32_t kDeferTransparent = 0x1;
  static constexpr uint32_t kTransparencyPass = 0x2;
  static constexpr int32_t kMaxLights = 8;

  // The back-end comes from the application's renderer manager; without one the renderer
  // has no view and the caller falls back.
  ZpRenderer(ZpRenderTarget* target, int32_t fullScreen, ZpHeadContainer* container);
  // The same with a given manager and preferences (null preferences: defaults).
  ZpRenderer(ZpRenderTarget* target, int32_t fullScreen, ZpHeadContainer* container, ZpKelManager* manager,
             ZpPlayerPrefs* prefs);
  ~ZpRenderer() override;
  ZpRenderer(const ZpRenderer&) = delete;
  ZpRenderer& operator=(const ZpRenderer&) = delete;

  // Back-end detach and re-attach around a full-screen switch.
  void detachBackEnd();
  void attachBackEnd(ZpRenderTarget* target, int32_t fullScreen);

  // Frame operations.
  void beginFrame();
  void preRenderScene(ZpNode* root, uint32_t mask);
  void renderScene(ZpNode* root, ZpBackgroundSetUp* background, ZpFogSetUp* fog, ZpFrontToBackSetUp* frontToBack);
  void endFrame();
  uint32_t setViewport(int32_t left, int32_t top, int32_t width, int32_t height);
  void updateClipPlanes(ZpBox3f& box, float nearLimit, float farLimit, float ratio);
  // 1 when a remembered preference changed.
  int32_t applyPreferences(ZpPlayerPrefs* prefs);
  void logRendererInfo();

  // Model-matrix stack.
  void pushMatrix(const ZptMatrix& m);
  void pushMatrixNoLoad(const ZptMatrix& m);
  void popMatrix();
  void popMatrixNoLoad();
  ZptMatrix& pushCurrentMatrix();
  void translateMatrix(float x, float y, float z);
  const ZptMatrix& getCurrentMatrix() const;
  const ZptMatrix& getCurrentInverseMatrix();
  const float* getModelViewProjectionMatrix();
  int32_t getStackDepth() const { return mTop + 1; }

  // Texture state.
  void setTextureTransform(int32_t force, ZpTextureTransformSource* transform);
  void pushTextureMatrix();
  void translateTextureMatrix(float s, float t);
  void popTextureMatrix();
  void applyAppearance(ZpAppearanceSetUp* appearance);
  void chooseTextureSize(uint32_t width, uint32_t height, uint32_t& textureWidth, uint32_t& textureHeight);
  // A texture of the image as the back-end keeps it, its texels held against the world's
  // textures (ZpDrawBudget) for its life; null when the back-end made none or the world's
  // textures have no room for it (the image's pixels are then kept, and refused, when
  // given, is set: the world tells that on its own line).
  KelTexture* createTexture(ZpImage* image, bool* refused = nullptr);
  // The world whose textures this renderer makes (ZpSceneManager::getRenderer sets it).
  ZpDrawBudget* getDrawBudget() const { return mDrawBudget.get(); }
  void setDrawBudget(std::shared_ptr<ZpDrawBudget> budget) { mDrawBudget = std::move(budget); }
  // The texture of a downloaded image file, shared by all that name the same url and file.
  ZpTextureFiles::Texture textureOfFile(char const* url, char const* file) { return mTextureFiles.get(*this, url, file); }
  // A node lets go of a texture it was given (of a file or not): a file's goes with its
  // last user.
  void releaseTexture(KelTexture* texture) { mTextureFiles.release(texture); }
  // Lets go of the textures of files nothing holds any more.
  void dropUnusedTextures() { mTextureFiles.dropUnused(); }

  // Lights, added with the current top matrix; null when the manager is full.
  ZpRendererLight* addDirectionalLight(ZpLightValues* light);
  ZpRendererLight* addPointLight(ZpLightValues* light);
  ZpRendererLight* addSpotLight(ZpLightValues* light);
  void removeLight(ZpRendererLight* light);
  void setHeadlightNode(ZpLightValues* headlight);

  // Fog and background.
  void setFog(int32_t type, const VbColor& colour, float range);
  void clearFog();
  KelFaceSet* createBackgroundFace(int32_t face);
  void drawBoxOutline(const ZpBox3f& box, const float colour[3]);

  void deferTransparentShape(ZpNode* shape);

  // Members the nodes read or write.
  KelFactory* getFactory() const override { return mFactory; }
  KelView* getView() const { return mView; }
  // Tells each attached back-end view from the ones before, even at a reused address.
  uint32_t getViewSerial() const { return mViewSerial; }
  ZpCamera* getCamera() { return &mCamera; }
  ZpLightManager* getLightManager() { return mLightManager.get(); }
  int32_t getWidth() const override { return mWidth; }
  int32_t getHeight() const override { return mHeight; }
  ZpPickCamera* getPickCamera() override { return &mCamera; }
  ZpPickManager* getPickManager() override { return mPickManager.get(); }
  uint32_t clipMask = 7;
  uint32_t flags = 0;
  int32_t transformChanged = 0;
  int32_t cameraChanged = 0;
  // Written each frame by navigation; on until then, as a world without NavigationInfo has it.
  int32_t headlightOn = 1;
  bool isInitialised() const { return mInitialised; }
  int32_t getTexturesOff() const { return mTexturesOff; }
  int32_t getHighQualityText() const { return mHighQualityText; }
  int32_t getWireframe() const { return mWireframe; }
  void setBackgroundColor(const VbColor& colour) { mBackgroundColor = colour; }
  int32_t getFogType() const { return mFogType; }
  bool isFogAttached() const { return mFogAttached; }

private:
  struct StackEntry {
    ZptMatrix model;
    bool inverseValid = false;
    ZptMatrix inverse;
  };
  struct Deferred {
    float distance = 0;
    ZpLightManager::Snapshot lights;
    ZpNode* shape = nullptr;
    ZptMatrix model;
  };

  void openBackEnd(ZpRenderTarget* target, int32_t fullScreen, bool installCallback);
  void pushEntry(const ZptMatrix& m);
  void loadTop();
  void drawDeferred();
  void sendTextureMatrix(const float* six);
  void setDefaultModes();

  uint32_t mTextureDepth = 0;
  ZpTextureTransformSource* mTextureTransform = nullptr;
  float mLocalTexture[6] = {1, 1, 1, 1, 1, 1};
  ZpCamera mCamera;
  std::unique_ptr<ZpPickManager> mPickManager;  // its camera is mCamera
  bool mProductValid = false;
  ZptMatrix mProduct;
  ZpLightValues* mHeadlight = nullptr;
  int32_t mTexturesOff = 0;
  int32_t mHighQualityText = 1;
  int32_t mWireframe = 0;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  KelFog* mFog = nullptr;
  int32_t mFogType = 0;
  VbColor mFogColor;
  VbColor mBackgroundColor;
  KelFactory* mFactory = nullptr;
  KelView* mView = nullptr;
  uint32_t mViewSerial = 0;
  ZpTextureFiles mTextureFiles;
  std::shared_ptr<ZpDrawBudget> mDrawBudget;
  KelTexCoords* mBackgroundTexCoords = nullptr;
  KelCoordinates* mBackgroundCoords = nullptr;
  ZpHeadContainer* mContainer;
  ZpKelManager* mManager;
  ZpPlayerPrefs* mPrefs;
  std::unique_ptr<ZpLightManager> mLightManager;
  bool mInitialised = false;
  std::unique_ptr<ZpRendererErrorCallback> mCallback;
  std::vector<std::unique_ptr<StackEntry>> mStack;
  int32_t mTop = -1;
  std::vector<Deferred> mDeferred;
  size_t mDeferredCount = 0;
  std::vector<int32_t> mOrder;
  bool mFogAttached = false;
};
