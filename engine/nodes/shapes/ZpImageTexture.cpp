#include "ZpImageTexture.h"

#include "KelTexture.h"
#include "ZpFetchRequest.h"
#include "ZpImage.h"
#include "ZpImageTextureFetch.h"
#include "ZpLog.h"
#include "ZpTextureImage.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpSceneRedraw.h"

namespace {
ZpNodeFactoryRegistration const registerImageTexture{"createZpImageTexture", &createZpImageTexture};
}  // namespace

ZpNode* createZpImageTexture(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpImageTexture::create(data, proto, sceneManager);
}

ZpImageTexture::ZpImageTexture(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                               unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder),
      baseURLIndex_(sceneManager != nullptr ? sceneManager->getBaseURLIndex() : 0) {}

ZpImageTexture::~ZpImageTexture() {
  stopFetch();
  releaseDownload();
  releaseTexture();
}

void ZpImageTexture::initialize(ZpSceneManager* sceneManager) {
  ZpTextureNode::initialize(sceneManager);
  startFetch();
}

uint32_t ZpImageTexture::eventInChanged(short index) {
  if (index != static_cast<short>(getID<"url">())) return 1;
  if (fetch_ != nullptr) {
    int32_t count = 0;
    VbString const* urls = get<"url">().getValues(getNodeData(), index, 0, &count);
    bool same = count == fetch_->getURLCount();
    for (int32_t i = 0; same && i < count; ++i) same = urls[i] == fetch_->getURL(i);
    if (same) return 1;
    stopFetch();
    releaseDownload();
  }
  startFetch();
  return 1;
}

void ZpImageTexture::startFetch() {
  int32_t count = 0;
  VbString const* urls = get<"url">().getValues(getNodeData(), static_cast<short>(getID<"url">()), 0, &count);
  if (ZpTextureNode::getKelTexture() != nullptr) {
    releaseTexture();
    imageFlags_ = 0;
    setComponents(1);
    setTextureChanged(1);
    ZpNode::nodeChanged(kTextureChanged, this);
    zpRequestRedraw(this);
  }
  ZpSceneManager* manager = getSceneMgr();
  if (manager == nullptr) return;
  // In place before the list starts: a data: URL is delivered during beginMultiFetch.
  fetch_ = new ZpImageTextureFetch(this, manager, urls, static_cast<unsigned long>(count), baseURLIndex_);
  fetch_->ref();
  if (count > 0) fetch_->beginMultiFetch();
}

void ZpImageTexture::stopFetch() {
  if (fetch_ == nullptr) return;
  fetch_->detach();
  fetch_->unref();
  fetch_ = nullptr;
}

void ZpImageTexture::releaseDownload() {
  if (download_ != nullptr) download_->unref();
  download_ = nullptr;
}

void ZpImageTexture::releaseTexture() {
  if (KelTexture* texture = ZpTextureNode::getKelTexture()) texture->release();
  setKelTexture(nullptr);
}

void ZpImageTexture::destroyKelCaches() {
  releaseTexture();
  ZpTextureNode::destroyKelCaches();
}

int32_t ZpImageTexture::takeTextureChanged() {
  int32_t const changed = isTextureChanged();
  setTextureChanged(0);
  return changed;
}

void ZpImageTexture::takeDelivery(ZpFetchRequest* request, ZpImage* image) {
  request->ref();
  releaseDownload();
  download_ = request;
  makeTexture(image);
}

void ZpImageTexture::makeTexture(ZpImage* image) {
  releaseTexture();
  ZpSceneManager* manager = getSceneMgr();
  ZpRenderer* renderer = manager != nullptr ? manager->getRenderer() : nullptr;
  // No view yet: the first draw makes the texture from the kept download.
  if (renderer == nullptr || renderer->getFactory() == nullptr) return;
  KelTexture* texture = renderer->createTexture(image);
  if (texture == nullptr) {
    ZpLog::postWarn(0xc0000501u, "Error adding texture.");
    imageFlags_ = 0;
    return;
  }
  imageFlags_ = image->getProperty(ZpImage::kBinaryAlpha);
  announceTexture(texture, image->getComponents());
  zpRequestRedraw(this);
}

KelTexture* ZpImageTexture::getKelTexture() {
  if (ZpTextureNode::getKelTexture() == nullptr && download_ != nullptr) {
    VbString const file = download_->getTempFileName();
    ZpImage image(ZpImage::kBottomUp);
    if (ZpTextureImage::read(image, file.getString(), download_->getURL().getString()) == 1) {
      makeTexture(&image);
    } else {
      releaseDownload();
      ZpLog::postError(0xc00004ffu, "Error reading image");
    }
  }
  return ZpTextureNode::getKelTexture();
}
