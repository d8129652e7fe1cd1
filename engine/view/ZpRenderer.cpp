/*
 * Draws scene frames through a back-end view and keeps the matrix, texture, light and fog state
 * that nodes change during traversal. A frame runs through beginFrame, preRenderScene, renderScene
 * and endFrame, in that order. Transparent shapes met on the way are recorded with their matrix
 * and lights, drawn from far to near after the rest, and released in endFrame. The back-end can be
 * detached and attached again while the camera, the matrix stack and the remembered fog stay.
 * Without a view, matrices are still tracked but not loaded.
 */
#include "ZpRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "KelBackground.h"
#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelFaceSet.h"
#include "KelFactory.h"
#include "KelFog.h"
#include "KelLineSet.h"
#include "KelTexCoords.h"
#include "KelTexture.h"
#include "KelView.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpAppearanceSetUp.h"
#include "ZpBackgroundSetUp.h"
#include "ZpBox3f.h"
#include "ZpDrawBudget.h"
#include "ZpFogSetUp.h"
#include "ZpFrontToBackSetUp.h"
#include "ZpImage.h"
#include "ZpKelManager.h"
#include "ZpLightValues.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpPickManager.h"
#include "ZpPlayerPrefs.h"
#include "ZpRenderTarget.h"
#include "ZpRendererErrorCallback.h"
#include "ZpResource.h"
#include "ZpTextureTransformSource.h"

namespace {

ZpAppGlobals* appGlobals() { return static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals)); }
ZpKelManager* appManager() { return appGlobals() ? appGlobals()->getRendererManager() : nullptr; }
ZpPlayerPrefs* appPrefs() { return appGlobals() ? appGlobals()->getPlayerPrefs() : nullptr; }

// The cast is unchecked, so T and type must name the same kind of object. A null factory gives
// null.
template <class T>
T* make(KelFactory* factory, KelObjectType type)
{
  return factory ? static_cast<T*>(factory->create(static_cast<int>(type))) : nullptr;
}

// Nulls the caller's pointer after the release, so dropping the same member twice does nothing the
// second time.
template <class T>
void drop(T*& object)
{
  if (object) object->release();
  object = nullptr;
}

// Corners 0 to 3 lie at z = 1 and 4 to 7 at z = -1, so corner 6 is (1, 1, -1). drawBoxOutline
// numbers its corners differently.
constexpr float kBoxCorners[8 * 3] = {-1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1,
                                      -1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1};
constexpr float kBoxTexCoords[4 * 2] = {0, 0, 1, 0, 0, 1, 1, 1};
// Each row is one side seen from inside the box, starting at its lower left corner. The order is z
// = -1, y = -1, z = 1, x = -1, x = 1, y = 1, and createBackgroundFace takes the row number as its
// face.
constexpr int kFaceIndices[6][4] = {{4, 5, 6, 7}, {0, 1, 5, 4}, {1, 0, 3, 2}, {0, 4, 7, 3}, {5, 1, 2, 6}, {7, 6, 2, 3}};
// Walks the texture corners around the square as (0,0), (1,0), (1,1), (0,1), matching the corner
// order of kFaceIndices.
constexpr int kFaceTexIndices[4] = {0, 1, 3, 2};
// Four open polylines of three edges: the twelve edges of a box.
constexpr int kOutlineIndices[20] = {0, 1, 3, 2, -1, 4, 0, 2, 6, -1, 5, 4, 6, 7, -1, 1, 5, 7, 3, -1};
// One entry for each polyline, all picking the single colour drawBoxOutline passes.
constexpr int kOutlineColorIndices[4] = {0, 0, 0, 0};

}  // namespace

ZpRenderer::ZpRenderer(ZpRenderTarget* target, int32_t fullScreen, ZpHeadContainer* container)
    : ZpRenderer(target, fullScreen, container, appManager(), appPrefs())
{
}

ZpRenderer::ZpRenderer(ZpRenderTarget* target, int32_t fullScreen, ZpHeadContainer* container, ZpKelManager* manager,
                       ZpPlayerPrefs* prefs)
    : mContainer(container), mManager(manager), mPrefs(prefs)
{
  // The bottom entry must exist before anything asks for the current matrix, as loadTop does
  // below.
  pushEntry(ZptMatrix());
  mCamera.setNearDistance(0.1f);
  mCamera.setFarDistance(50.0f);
  mPickManager = std::make_unique<ZpPickManager>();
  mPickManager->setCamera(&mCamera);
  mLightManager = std::make_unique<ZpLightManager>(this, kMaxLights);
  if (!mManager) return;
  openBackEnd(target, fullScreen, true);
  if (!mFactory) return;
  if (mView) {
    mView->setViewport(mWidth, mHeight, 0, 0);
    loadTop();
  }
  if (mPrefs)
    applyPreferences(mPrefs);
  else
    setDefaultModes();
  mCamera.setFieldOfView(ZpCamera::kDefaultFieldOfView, mHeight > 0 ? static_cast<float>(mWidth) / mHeight : 1.0f);
  mInitialised = mView != nullptr;
  logRendererInfo();
}

ZpRenderer::~ZpRenderer()
{
  // Lights go while the view they are enabled in still exists.
  mLightManager->removeAll();
  detachBackEnd();
  for (size_t i = 0; i < mDeferred.size(); ++i) {
    if (mDeferred[i].shape) mDeferred[i].shape->unref();
    ZpLightManager::clear(mDeferred[i].lights);
  }
  // Gives back the reference held on the headlight's node.
  setHeadlightNode(nullptr);
  mLightManager.reset();
}

void ZpRenderer::openBackEnd(ZpRenderTarget* target, int32_t fullScreen, bool installCallback)
{
  mFactory = mManager ? mManager->openRenderer(target, mContainer) : nullptr;
  if (!mFactory) return;
  mView = make<KelView>(mFactory, KelObjectType::View);
  // Goes up with every opened factory, even when no view could be made.
  ++mViewSerial;
  if (mView && installCallback) {
    mCallback = std::make_unique<ZpRendererErrorCallback>();
    mView->setErrorCallback(mCallback.get());
  }
  mFog = make<KelFog>(mFactory, KelObjectType::Fog);
  const bool allowHardware = !mPrefs || !mPrefs->getBool(ZpPlayerPrefs::ForceSoftwareRendering);
  if (!mView) return;
  int result = mView->init(target ? target->getWindow() : nullptr, fullScreen ? 1 : 0, allowHardware ? 1 : 0);
  if (result == 1)
    ZpLog::postFatal(1548, "Window size is not supported");
  else if (result == 2)
    ZpLog::postFatal(1549, "Renderer requires fullscreen mode");
  else if (result != 0)
    ZpLog::postFatal(1550, "Renderer initialization failure %d", result);
  mView->setColorDepth(target ? target->getDepth() : 0);
  ZpRenderTarget::Rect rect{};
  if (target) rect = target->getRect();
  // Right and bottom serve as width and height, which holds for a client rectangle starting at 0,
  // 0.
  mWidth = rect[2];
  mHeight = rect[3];
}

// Everything made by the factory is let go before the factory itself is released. mFogAttached,
// the fog type and the colour are kept on purpose, since attachBackEnd reads them to bring the fog
// back on the new view.
void ZpRenderer::detachBackEnd()
{
  if (!mFactory) return;
  // The face-set picker belongs to the back-end.
  mPickManager->destroyKelCaches();
  mTextureFiles.clear();
  if (mFog) {
    if (mFogAttached && mView) mFog->detach(mView);
    drop(mFog);
  }
  drop(mBackgroundTexCoords);
  drop(mBackgroundCoords);
  drop(mView);
  mManager->releaseFactory(mFactory);
  mFactory = nullptr;
}

// Does nothing while a back-end is open. The new view knows nothing of the old one's state, so
// viewport, top matrix, fog and modes are all sent again.
void ZpRenderer::attachBackEnd(ZpRenderTarget* target, int32_t fullScreen)
{
  if (mFactory) return;
  openBackEnd(target, fullScreen, false);
  if (!mFactory) return;
  setViewport(0, 0, mWidth, mHeight);
  loadTop();
  if (mFog) {
    // The range comes with the next frame's Fog node.
    mFog->setColor(mFogColor.getValue());
    mFog->setVisibilityRange(0.0f);
    if (mFogType == 1) mFog->setType(0);
    if (mFogType == 2 || mFogType == 3) mFog->setType(1);
    if (mFogAttached && mView) mFog->attach(mView);
  }
  if (mPrefs)
    applyPreferences(mPrefs);
  else
    setDefaultModes();
  logRendererInfo();
}

// Stands in for applyPreferences when there are no preferences: transparency on, and the texture
// mode a quality other than 0 or 1 would get.
void ZpRenderer::setDefaultModes()
{
  if (!mView) return;
  mView->setModes(16, 0x70);
  flags |= kDeferTransparent;
  mView->setModes(0, 8);
}

// Answers 1 when textures, transparency, text quality or wireframe differ from before, else 0. The
// modes go to the view either way. A change of texture quality or two-pass textures alone reaches
// the view but still answers 0.
int32_t ZpRenderer::applyPreferences(ZpPlayerPrefs* prefs)
{
  if (!prefs) return 0;
  const int32_t texturesOff = mTexturesOff, oldFlags = static_cast<int32_t>(flags), highQuality = mHighQualityText,
                wireframe = mWireframe;
  mTexturesOff = prefs->getBool(ZpPlayerPrefs::Textures) ? 0 : 1;
  // This value stays when textures are off; otherwise the quality replaces it. The two-pass bit is
  // added in both cases.
  uint32_t textureModes = 0x80;
  if (!mTexturesOff) {
    int32_t quality = prefs->get(ZpPlayerPrefs::TextureQuality);
    textureModes = quality == 0 ? 0x30 : quality == 1 ? 0x20 : 0x10;
  }
  if (prefs->get(ZpPlayerPrefs::TwoPassTextures) == 1) textureModes |= 0x40;
  const bool transparency = prefs->getBool(ZpPlayerPrefs::Transparency);
  if (transparency)
    flags |= kDeferTransparent;
  else
    flags &= ~kDeferTransparent;
  mHighQualityText = prefs->get(ZpPlayerPrefs::HighQualityText);
  mWireframe = prefs->get(ZpPlayerPrefs::Wireframe);
  if (mView) {
    mView->setModes(textureModes, 0xF0);
    // The view's bit is the inverse of the preference: it is set when transparency is off. It must
    // agree with kDeferTransparent, which decides whether renderScene draws the deferred shapes.
    mView->setModes(transparency ? 0 : 8, 8);
    mView->setModes(mWireframe ? 0x100 : 0, 0x100);
  }
  return texturesOff != mTexturesOff || oldFlags != static_cast<int32_t>(flags) || highQuality != mHighQualityText ||
                 wireframe != mWireframe
             ? 1
             : 0;
}

void ZpRenderer::logRendererInfo()
{
  if (!mView) return;
  const char* description = nullptr;
  const char* name = nullptr;
  const char* detail = nullptr;
  mView->getInfoStrings(&description, &name, &detail);
  char* unknown = ZpResource::findString(0x4000068e, "Unknown");
  const char* fallback = unknown ? unknown : "Unknown";
  // Asked for when looking into drawing; not a line for every run's console.
  ZpLog::postTrace("Current Graphics Renderer");
  ZpLog::postTrace(" Name: %s", name ? name : fallback);
  ZpLog::postTrace(" Description: %s %s", description ? description : fallback, detail ? detail : fallback);
  // Freed only after the last trace, because fallback may point into this string.
  ZpResource::freeString(unknown);
}

// The first two arguments, the origin, are ignored. The size is stored even when the view answers
// 1, which changes only the result code.
uint32_t ZpRenderer::setViewport(int32_t, int32_t, int32_t width, int32_t height)
{
  uint32_t result = 0x20000000u;
  if (mView && mView->setViewport(width, height, 0, 0) == 1) result = 0xe0000000u;
  mWidth = width;
  mHeight = height;
  const float aspect = height > 0 ? static_cast<float>(width) / height : 1.0f;
  // Twice the smaller half angle is the field of view so far. Passing it back with the new aspect
  // keeps a zoomed camera zoomed when the window is resized.
  const float angle = 2.0f * std::min(mCamera.getHorizontalHalfAngle(), mCamera.getVerticalHalfAngle());
  mCamera.setFieldOfView(angle, aspect);
  return result;
}

// Fits the camera's near and far distances around the box. The box is transformed in place, so the
// caller gets it back in camera space. An empty box, or one wholly behind the camera, leaves the
// distances as they were.
void ZpRenderer::updateClipPlanes(ZpBox3f& box, float nearLimit, float farLimit, float ratio)
{
  if (box.isEmpty()) return;
  ZptMatrix placement;
  placement.setTransform(mCamera.getPosition(), mCamera.getOrientation(), ZptVec3f(1, 1, 1));
  box.transform(placement.inverse());
  // The camera looks down its negative z axis, so the smallest z is the farthest point and the
  // largest z the nearest.
  float farDistance = -box.getMin()[2];
  // Written as a negation so that NaN also leaves here.
  if (!(farDistance > 0.0f)) return;
  if (!(ratio > 0.0f)) ratio = 0.001f;
  const float minNear = farDistance * ratio;
  float nearDistance = std::max(-box.getMax()[2], nearLimit > 0.0f ? nearLimit : minNear);
  // With no far limit, a very small near distance pulls the far plane in to keep the depth range
  // bounded. For nearLimit 0.01, ratio 0.001 and a box reaching from the camera to 10000, minNear
  // is 10 and nearDistance * 100 is 1, so far becomes 1000.
  if (farLimit <= 0.0f && nearDistance * 100.0f < minNear) farDistance = nearDistance * 100.0f / ratio;
  // Five per cent of slack on both sides keeps surfaces on the box's border from being clipped.
  mCamera.setNearDistance(nearDistance * 0.95f);
  mCamera.setFarDistance(farDistance * 1.05f);
}

// ---- model-matrix stack --------------------------------------------------------------

void ZpRenderer::pushEntry(const ZptMatrix& m)
{
  ++mTop;
  // Entries are kept after a pop and reused. Each lives in its own allocation, so m may refer to
  // an entry of this very stack, as in pushCurrentMatrix, and stays valid when the vector grows.
  if (static_cast<size_t>(mTop) >= mStack.size()) mStack.push_back(std::make_unique<StackEntry>());
  StackEntry& entry = *mStack[static_cast<size_t>(mTop)];
  entry.model = m;
  entry.inverseValid = false;
  mProductValid = false;
}

void ZpRenderer::loadTop()
{
  if (mView) mView->setMatrix(getCurrentMatrix().getValue());
}

void ZpRenderer::pushMatrix(const ZptMatrix& m)
{
  pushMatrixNoLoad(m);
  loadTop();
}

// Points are row vectors, so m on the left applies first and the enclosing matrix after it. The
// view keeps its old matrix until the next loadTop.
void ZpRenderer::pushMatrixNoLoad(const ZptMatrix& m) { pushEntry(m * getCurrentMatrix()); }

void ZpRenderer::popMatrix()
{
  popMatrixNoLoad();
  loadTop();
}

void ZpRenderer::popMatrixNoLoad()
{
  // The first entry stays: an unbalanced pop must not empty the stack.
  if (mTop > 0) --mTop;
  mProductValid = false;
}

// Hands out a copy of the top for the caller to edit. The edit must be finished before the inverse
// or the product is asked for, since both are cached on first use, and the view sees it only after
// a load.
ZptMatrix& ZpRenderer::pushCurrentMatrix()
{
  pushEntry(getCurrentMatrix());
  return mStack[static_cast<size_t>(mTop)]->model;
}

// Changes the top entry itself, so the translation lasts until that entry is popped. Both caches
// are dropped because the model changed under them.
void ZpRenderer::translateMatrix(float x, float y, float z)
{
  ZptMatrix translation;
  translation.setTranslate(ZptVec3f(x, y, z));
  StackEntry& entry = *mStack[static_cast<size_t>(mTop)];
  entry.model.multLeft(translation);
  entry.inverseValid = false;
  mProductValid = false;
  loadTop();
}

const ZptMatrix& ZpRenderer::getCurrentMatrix() const { return mStack[static_cast<size_t>(mTop)]->model; }

const ZptMatrix& ZpRenderer::getCurrentInverseMatrix()
{
  StackEntry& entry = *mStack[static_cast<size_t>(mTop)];
  if (!entry.inverseValid) {
    entry.inverse = entry.model.inverse();
    entry.inverseValid = true;
  }
  return entry.inverse;
}

// The cached product depends on the camera as well as on the stack. Stack changes drop it, and so
// do beginFrame, preRenderScene and renderScene, so that a moved camera is picked up. The returned
// pointer refers to the member and changes with the next computation.
const float* ZpRenderer::getModelViewProjectionMatrix()
{
  if (!mProductValid) {
    mProduct = getCurrentMatrix() * mCamera.getViewProjectionMatrix();
    mProductValid = true;
  }
  return mProduct.getValue();
}

// ---- texture state -------------------------------------------------------------------

void ZpRenderer::sendTextureMatrix(const float* six)
{
  if (mView) mView->setTextureTransform(six);
}

void ZpRenderer::setTextureTransform(int32_t force, ZpTextureTransformSource* transform)
{
  // Only the pointer is compared. A source whose matrix changed is sent again only with force.
  if (force || transform != mTextureTransform) {
    if (transform) {
      const ZptMatrix& m = transform->getTextureMatrix();
      // Two rows of three, each with the offset last: s' = m[0] * s + m[4] * t + m[12], and
      // likewise for t'.
      const float six[6] = {m[0], m[4], m[12], m[1], m[5], m[13]};
      sendTextureMatrix(six);
    } else {
      sendTextureMatrix(nullptr);
    }
  }
  mTextureTransform = transform;
}

// Starts a local copy of the bound transform for translateTextureMatrix to move. There is one such
// copy, not a stack, so a nested push starts from the bound transform again. Nothing is sent to
// the view yet.
void ZpRenderer::pushTextureMatrix()
{
  ++mTextureDepth;
  if (mTextureTransform) {
    const ZptMatrix& m = mTextureTransform->getTextureMatrix();
    const float six[6] = {m[0], m[4], m[12], m[1], m[5], m[13]};
    std::copy(six, six + 6, mLocalTexture);
  } else {
    const float identity[6] = {1, 0, 0, 0, 1, 0};
    std::copy(identity, identity + 6, mLocalTexture);
  }
}

void ZpRenderer::translateTextureMatrix(float s, float t)
{
  // The shift is applied before the existing transform, so it is scaled by it: with a first row of
  // 2, 0, 0.5, a shift of s = 0.25 makes the offset 0.5 + 0.25 * 2 = 1.
  mLocalTexture[2] += s * mLocalTexture[0] + t * mLocalTexture[1];
  mLocalTexture[5] += s * mLocalTexture[3] + t * mLocalTexture[4];
  sendTextureMatrix(mLocalTexture);
}

void ZpRenderer::popTextureMatrix()
{
  if (mTextureDepth > 0) --mTextureDepth;
  // Forced, because the view holds the local matrix while mTextureTransform never changed.
  setTextureTransform(1, mTextureTransform);
}

void ZpRenderer::applyAppearance(ZpAppearanceSetUp* appearance)
{
  if (appearance)
    appearance->apply(this);
  else if (mView)
    mView->setMaterial(nullptr);
}

void ZpRenderer::chooseTextureSize(uint32_t width, uint32_t height, uint32_t& textureWidth, uint32_t& textureHeight)
{
  // Without a view the outputs keep what the caller put in them; createTexture presets the image's
  // own size.
  if (!mView) return;
  const bool nonSquare = mView->getCapability(6);
  int minWidth = 1, minHeight = 1, maxWidth = 1, maxHeight = 1;
  mView->getTextureSizeLimits(&minWidth, &minHeight, &maxWidth, &maxHeight);
  // Doubles lo from the minimum until the next step would reach the size or the maximum, then
  // takes the nearer of lo and 2 * lo, the larger on a tie. From minimum 1, 90 gives 64, 96 and
  // 100 give 128, and 1000 with maximum 256 gives 256. A size of 1 counts as 2.
  auto fit = [](uint32_t size, int minimum, int maximum) -> uint32_t {
    const uint64_t d = size == 1 ? 2 : size;
    const uint64_t mn = minimum > 0 ? static_cast<uint64_t>(minimum) : 1;
    const uint64_t mx = maximum > 0 ? static_cast<uint64_t>(maximum) : mn;
    uint64_t lo = mn;
    while (2 * lo < d && 2 * lo < mx) lo *= 2;
    const uint64_t hi = 2 * lo;
    const uint64_t below = d > lo ? d - lo : lo - d;
    const uint64_t above = hi > d ? hi - d : d - hi;
    return static_cast<uint32_t>(below < above ? lo : std::min(hi, mx));
  };
  uint32_t w = fit(width, minWidth, maxWidth);
  uint32_t h = fit(height, minHeight, maxHeight);
  // When only squares are allowed the shorter side grows to the longer one, within its own
  // maximum: 256 x 64 becomes 256 x 256.
  if (!nonSquare && w != h) {
    if (w > h)
      w = h = std::min<uint32_t>(w, static_cast<uint32_t>(std::max(maxHeight, 1)));
    else
      w = h = std::min<uint32_t>(h, static_cast<uint32_t>(std::max(maxWidth, 1)));
  }
  textureWidth = w;
  textureHeight = h;
}

// Consumes the image: it may be resized in place and its pixels are freed once the texture exists.
// Null comes back for several reasons, and refused is true only when the draw budget turned the
// texture down.
KelTexture* ZpRenderer::createTexture(ZpImage* image, bool* refused)
{
  if (refused) *refused = false;
  if (!image || !mFactory) return nullptr;
  uint32_t width = static_cast<uint32_t>(std::max(image->getWidth(), 0));
  uint32_t height = static_cast<uint32_t>(std::max(image->getHeight(), 0));
  uint32_t textureWidth = width, textureHeight = height;
  chooseTextureSize(width, height, textureWidth, textureHeight);
  // The claim is made for the fitted size before any resizing, so a refused image is left
  // untouched.
  auto claim = std::make_shared<ZpDrawBudget::Claim>();
  if (mDrawBudget &&
      !mDrawBudget->claim(ZpDrawBudget::Kind::Textures, ZpDrawBudget::textureBytes(textureWidth, textureHeight), *claim)) {
    mDrawBudget->refuse(ZpDrawBudget::Kind::Textures,
                        "a texture of " + std::to_string(textureWidth) + " x " + std::to_string(textureHeight) + " texels");
    if (refused) *refused = true;
    return nullptr;
  }
  if ((textureWidth != width || textureHeight != height) &&
      image->resizeImage(static_cast<int>(textureWidth), static_cast<int>(textureHeight)) != 1)
    ZpLog::postTrace("Error resizing image\n");
  auto* texture = make<KelTexture>(mFactory, KelObjectType::Texture);
  if (!texture) return nullptr;
  // The texture takes over the claim, tying it to the object that uses the memory.
  texture->keep(std::move(claim));
  const int components = image->getComponents();
  const bool binaryAlpha = image->getProperty(ZpImage::kBinaryAlpha) != 0;
  // Three components, or an unexpected count, keep this format. With two or four components the
  // choice also depends on whether the alpha is binary.
  int format = 1;
  switch (components) {
  case 1: format = 0; break;
  case 2: format = binaryAlpha ? 7 : 4; break;
  case 4: format = binaryAlpha ? 5 : 2; break;
  default: format = 1; break;
  }
  KelTextureImage pixels;
  pixels.data = image->data;
  // Size is read from the image again, so it is right even when the resize failed. Rows are packed
  // without padding: 64 pixels of 4 components make 256 bytes.
  pixels.width = image->getWidth();
  pixels.height = image->getHeight();
  pixels.bytesPerRow = components * image->getWidth();
  pixels.format = format;
  pixels.alphaThreshold = 128;
  texture->setImage(pixels);
  // The texture holds its own copy: the image's pixels go now.
  ZpImage::freeData(image->getData());
  return texture;
}

// ---- lights ------------------------------------------------------------------------------

ZpRendererLight* ZpRenderer::addDirectionalLight(ZpLightValues* light)
{
  // The matrix current at this call places the light, so a node must add it while its own
  // transforms are on the stack. The same holds for the other two kinds.
  return mLightManager->addDirectional(light, getCurrentMatrix());
}

ZpRendererLight* ZpRenderer::addPointLight(ZpLightValues* light)
{
  return mLightManager->addPoint(light, getCurrentMatrix());
}

ZpRendererLight* ZpRenderer::addSpotLight(ZpLightValues* light)
{
  return mLightManager->addSpot(light, getCurrentMatrix());
}

void ZpRenderer::removeLight(ZpRendererLight* light) { mLightManager->remove(light); }

void ZpRenderer::setHeadlightNode(ZpLightValues* headlight)
{
  if (headlight == mHeadlight) return;
  // The new node is referenced before the old one is released, in case the old one holds the last
  // other reference to it.
  if (headlight && headlight->getLightNode()) headlight->getLightNode()->ref();
  ZpLightValues* old = mHeadlight;
  mHeadlight = headlight;
  if (old && old->getLightNode()) old->getLightNode()->unref();
}

// ---- fog and background ------------------------------------------------------------------

void ZpRenderer::setFog(int32_t type, const VbColor& colour, float range)
{
  if (!mFog) return;
  if (type == 0) {
    clearFog();
    return;
  }
  // Remembered for attachBackEnd, which must colour and type a new fog object before any Fog node
  // runs.
  mFogType = type;
  mFogColor = colour;
  if (!mFogAttached && mView) {
    mFog->attach(mView);
    mFogAttached = true;
  }
  mFog->setColor(colour.getValue());
  mFog->setVisibilityRange(range);
  if (type == 1)
    mFog->setType(0);
  else if (type == 2 || type == 3)
    mFog->setType(1);
}

void ZpRenderer::clearFog()
{
  if (mFogAttached && mFog && mView) mFog->detach(mView);
  mFogAttached = false;
}

KelFaceSet* ZpRenderer::createBackgroundFace(int32_t face)
{
  if (!mFactory || face < 0 || face > 5) return nullptr;
  // The corner and texture coordinates are made on first use and shared by all faces until
  // detachBackEnd drops them. The face set itself belongs to the caller.
  if (!mBackgroundCoords) {
    mBackgroundCoords = make<KelCoordinates>(mFactory, KelObjectType::Coordinates);
    if (mBackgroundCoords) mBackgroundCoords->setData(kBoxCorners, 8);
  }
  if (!mBackgroundTexCoords) {
    mBackgroundTexCoords = make<KelTexCoords>(mFactory, KelObjectType::TexCoords);
    if (mBackgroundTexCoords) mBackgroundTexCoords->setData(kBoxTexCoords, 4);
  }
  auto* faceSet = make<KelFaceSet>(mFactory, KelObjectType::FaceSet);
  if (!faceSet) return nullptr;
  faceSet->faceSetReserved1();
  faceSet->setCoordIndex(kFaceIndices[face], 4);
  faceSet->setCoordinates(mBackgroundCoords);
  faceSet->setTexCoords(mBackgroundTexCoords);
  faceSet->setTexCoordIndex(kFaceTexIndices, 4);
  faceSet->setFlags(7, 31);
  return faceSet;
}

// Draws under the matrix the view holds now, using objects made for this one call.
void ZpRenderer::drawBoxOutline(const ZpBox3f& box, const float colour[3])
{
  if (box.isEmpty() || !mFactory || !mView || !colour) return;
  auto* colours = make<KelColors>(mFactory, KelObjectType::Colors);
  auto* coordinates = make<KelCoordinates>(mFactory, KelObjectType::Coordinates);
  auto* lines = make<KelLineSet>(mFactory, KelObjectType::LineSet);
  if (colours && coordinates && lines) {
    float corners[8 * 3];
    // The bits of i choose the corner: 4 for x, 2 for y, 1 for z. Corner 6 is therefore maximum x,
    // maximum y, minimum z, and corners joined by an edge differ in one bit, as kOutlineIndices
    // relies on.
    for (int i = 0; i < 8; ++i) {
      corners[i * 3 + 0] = (i & 4) ? box.getMax()[0] : box.getMin()[0];
      corners[i * 3 + 1] = (i & 2) ? box.getMax()[1] : box.getMin()[1];
      corners[i * 3 + 2] = (i & 1) ? box.getMax()[2] : box.getMin()[2];
    }
    colours->setData(colour, 1);
    coordinates->setData(corners, 8);
    lines->setColors(colours);
    lines->setColorIndex(kOutlineColorIndices, 4);
    lines->setCoordinates(coordinates);
    lines->setCoordIndex(kOutlineIndices, 20);
    mView->setMaterial(nullptr);
    lines->render(mView);
  }
  // Reached also when one of the three could not be made; drop skips the null ones.
  drop(lines);
  drop(coordinates);
  drop(colours);
}

// ---- frames --------------------------------------------------------------------------------

void ZpRenderer::beginFrame()
{
  mProductValid = false;
  clipMask = 7;
  // A material that took another texture may have let go of a file's last user.
  mTextureFiles.dropUnused();
}

void ZpRenderer::preRenderScene(ZpNode* root, uint32_t mask)
{
  transformChanged = 0;
  mProductValid = false;
  clipMask = 7;
  // Lights added during pre-render are only collected; renderScene enables them together once the
  // view has started.
  mLightManager->setFrameActive(false);
  mCamera.passChangedFlag(this);
  // Culls test against the camera as it stands, also before any frame was drawn.
  mCamera.updateViewMatrix();
  // The headlight takes the first slot, so that the world's global lights cannot crowd it
  // out; renderScene switches it as this frame's navigation says.
  if (headlightOn && mHeadlight && !mLightManager->find(mHeadlight)) addDirectionalLight(mHeadlight);
  if (root) root->preRenderTraverse(this, mask);
}

void ZpRenderer::renderScene(ZpNode* root, ZpBackgroundSetUp* background, ZpFogSetUp* fog,
                             ZpFrontToBackSetUp* frontToBack)
{
  mProductValid = false;
  clipMask = 7;
  if (!mView) return;
  if (!root) {
    // No world: the frame only clears.
    auto* clear = make<KelBackground>(mFactory, KelObjectType::Background);
    if (clear) clear->setColor(mBackgroundColor.getValue());
    mView->setBackground(clear);
    mView->startRender();
    mView->endBackground();
    drop(clear);
    return;
  }
  // The camera goes first, since the background and the top matrix are set up under its view.
  mCamera.setUpView(this);
  mView->setBackground(background ? background->prepareKelBackground(this) : nullptr);
  loadTop();
  // This mode stays on for the background phase and is cleared after endBackground.
  mView->setModes(1, 1);
  if (fog) fog->set(this);
  mView->startRender();
  if (mHeadlight) {
    ZpRendererLight* held = mLightManager->find(mHeadlight);
    if (headlightOn) {
      // Sent before enableAll, so the headlight shines along this frame's view direction.
      mHeadlight->sendDirection(mCamera.getViewDirection());
      // Switched on since pre-render: it takes a slot that is still free.
      if (!held) addDirectionalLight(mHeadlight);
    } else if (held) {
      mLightManager->remove(held);
    }
  }
  // From here on a light added by a node is enabled at once. It stays so through drawDeferred,
  // whose restored lights depend on it.
  mLightManager->setFrameActive(true);
  mLightManager->enableAll();
  // Drawn before endBackground, with the collected lights already on.
  if (frontToBack) frontToBack->renderChildren(this);
  mView->endBackground();
  mView->setModes(0, 1);
  root->renderTraverse(this);
  // Deferred shapes bring their own lights, so none of the scene's may remain enabled.
  mLightManager->removeAll();
  if (flags & kDeferTransparent) drawDeferred();
  mLightManager->setFrameActive(false);
}

void ZpRenderer::deferTransparentShape(ZpNode* shape)
{
  if (!shape) return;
  // Records are reused from frame to frame, and mDeferredCount, not the vector's size, tells how
  // many are in use.
  if (mDeferredCount == mDeferred.size()) mDeferred.emplace_back();
  Deferred& record = mDeferred[mDeferredCount++];
  // Keeps the shape alive until endFrame, even if the scene lets go of it.
  shape->ref();
  record.shape = shape;
  record.model = getCurrentMatrix();
  ZptVec3f centre = record.model.multVecMatrix(shape->getBBox().getCenter());
  // Measured from the camera to the centre of the bounding box in world space: a centre at z = -5
  // seen from z = 10 gives 15.
  record.distance = (centre - mCamera.getPosition()).length();
  // Lights in force here may be gone by the time the shape is drawn.
  mLightManager->snapshot(record.lights);
}

void ZpRenderer::drawDeferred()
{
  if (mDeferredCount == 0) return;
  if (mOrder.size() < mDeferredCount) mOrder.resize(mDeferredCount);
  for (size_t i = 0; i < mDeferredCount; ++i) mOrder[i] = static_cast<int32_t>(i);
  // Sorts indices rather than records, farthest first, so nearer shapes blend over farther ones:
  // distances 5, 12, 8 give the order 1, 2, 0. Equal distances come in no fixed order.
  std::sort(mOrder.begin(), mOrder.begin() + static_cast<std::ptrdiff_t>(mDeferredCount),
            [this](int32_t a, int32_t b) { return mDeferred[a].distance > mDeferred[b].distance; });
  mView->setTransparencyPass(true);
  flags |= kTransparencyPass;
  loadTop();
  for (size_t i = 0; i < mDeferredCount; ++i) {
    Deferred& record = mDeferred[static_cast<size_t>(mOrder[i])];
    mLightManager->restore(record.lights);
    // The recorded matrix already holds the whole path from the root, so the stack must be back at
    // its identity entry here.
    pushMatrix(record.model);
    record.shape->renderTraverse(this);
    popMatrix();
    mLightManager->removeAll();
  }
  mView->setTransparencyPass(false);
  flags &= ~kTransparencyPass;
}

void ZpRenderer::endFrame()
{
  if (mView) mView->finishRender();
  // Runs whether or not the shapes were drawn, as renderScene skips them when kDeferTransparent is
  // off. The references taken in deferTransparentShape end here.
  for (size_t i = 0; i < mDeferredCount; ++i) {
    Deferred& record = mDeferred[i];
    record.shape->unref();
    record.shape = nullptr;
    ZpLightManager::clear(record.lights);
  }
  // Without this reset the next frame would append to the old records.
  mDeferredCount = 0;
  mLightManager->removeAll();
}
