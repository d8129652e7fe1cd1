#include "ZpPixelTexture.h"

#include "KelTexture.h"
#include "VbImage.h"
#include "ZpImage.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"

namespace {
ZpNodeFactoryRegistration const registerPixelTexture{"createZpPixelTexture", &createZpPixelTexture};
}  // namespace

ZpNode* createZpPixelTexture(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpPixelTexture::create(data, proto, sceneManager);
}

ZpPixelTexture::~ZpPixelTexture() { releaseTexture(); }

void ZpPixelTexture::initialize(ZpSceneManager* sceneManager) {
  ZpTextureNode::initialize(sceneManager);
  build();
}

uint32_t ZpPixelTexture::eventInChanged(short index) {
  if (index == static_cast<short>(getID<"image">())) {
    build();
    ZpNode::eventInChanged(index);
  }
  return 1;
}

void ZpPixelTexture::destroyKelCaches() {
  releaseTexture();
  noRoom_ = false;
  ZpTextureNode::destroyKelCaches();
}

KelTexture* ZpPixelTexture::getKelTexture() {
  // A texture the world had no room for is asked for again when the image changes.
  if (ZpTextureNode::getKelTexture() == nullptr && !noRoom_) build();
  return ZpTextureNode::getKelTexture();
}

void ZpPixelTexture::releaseTexture() {
  if (KelTexture* texture = ZpTextureNode::getKelTexture()) texture->release();
  setKelTexture(nullptr);
}

void ZpPixelTexture::build() {
  ZpSceneManager* manager = getSceneMgr();
  ZpRenderer* renderer = manager != nullptr ? manager->getRenderer() : nullptr;
  releaseTexture();
  // A copy: the value may change while the image is read from it.
  VbImage const value = get<"image">().getValue(getNodeData(), static_cast<short>(getID<"image">()));
  if (value.getWidth() == 0 || value.getHeight() == 0 || value.getComponents() == 0) return;
  // Without a view there is nothing to make the texture with; the first draw makes it.
  if (renderer == nullptr || renderer->getFactory() == nullptr) return;
  VbImage pixels = value;
  unsigned char* bytes = pixels.editPixels();
  ZpImage::ZpColorFormat format = ZpImage::kRGB;
  switch (value.getComponents()) {
    case 1: format = ZpImage::kLuminance; break;
    case 2: format = ZpImage::kLuminanceAlpha; break;
    case 4: format = ZpImage::kRGBA; break;
    default: break;
  }
  ZpImage image(ZpImage::kBottomUp, bytes, value.getWidth(), value.getHeight(), format, 1);
  // What refuses the texture names this node.
  ZpNodeAtWork const atWork(this);
  KelTexture* texture = renderer->createTexture(&image, &noRoom_);
  if (texture == nullptr) {
    if (!noRoom_) ZpLog::postWarn(0x80000547u, "Error creating PixelTexture.");
    setComponents(0);
    return;
  }
  setKelTexture(texture);
  setComponents(image.getComponents());
  setTextureChanged(1);
}
