/*
 * Turns the url list of a texture node into a render texture object. A fetch starts at
 * initialization and again when the url changes; a finished download comes in through
 * takeDelivery, which makes the texture at once or, without a view, keeps the download until
 * getKelTexture is asked. The kept download outlives the texture object, so dropping the render
 * objects costs no new fetch. The node holds a counted reference to fetch_ and to download_, and
 * the stop and release helpers null the pointer, so calling them twice does no harm.
 */
#include "ZpImageTexture.h"

#include "KelTexture.h"
#include "ZpFetchRequest.h"
#include "ZpImageTextureFetch.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeOrigin.h"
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
  // Detaching comes first, so that a download arriving late finds no node to deliver to.
  stopFetch();
  releaseDownload();
  releaseTexture();
}

void ZpImageTexture::initialize(ZpSceneManager* sceneManager) {
  // The base is set up first because startFetch may deliver a data: URL before it returns.
  ZpTextureNode::initialize(sceneManager);
  startFetch();
}

uint32_t ZpImageTexture::eventInChanged(short index) {
  if (index != static_cast<short>(getID<"url">())) return 1;
  if (fetch_ != nullptr) {
    int32_t count = 0;
    VbString const* urls = get<"url">().getValues(getNodeData(), index, 0, &count);
    // Count and order both matter: going from "a", "b" to "b", "a" is a new list and fetches
    // again.
    bool same = count == fetch_->getURLCount();
    for (int32_t i = 0; same && i < count; ++i) same = urls[i] == fetch_->getURL(i);
    if (same) return 1;
    stopFetch();
    // Without this, getKelTexture could make the texture again from an image of the old list.
    releaseDownload();
  }
  startFetch();
  return 1;
}

void ZpImageTexture::startFetch() {
  int32_t count = 0;
  VbString const* urls = get<"url">().getValues(getNodeData(), static_cast<short>(getID<"url">()), 0, &count);
  // The qualified call only looks at what is in place; this class's own getKelTexture would make a
  // texture from the download.
  if (ZpTextureNode::getKelTexture() != nullptr) {
    releaseTexture();
    imageFlags_ = 0;
    // One component means no alpha, so an Appearance does not take the missing texture for a
    // transparent one.
    setComponents(1);
    setTextureChanged(1);
    ZpNode::nodeChanged(kTextureChanged, this);
    zpRequestRedraw(this);
  }
  ZpSceneManager* manager = getSceneMgr();
  if (manager == nullptr) return;
  // In place before the list starts: a data: URL is delivered during beginMultiFetch.
  fetch_ = new ZpImageTextureFetch(this, manager, urls, static_cast<unsigned long>(count), baseURLIndex_);
  fetch_->setOwner(ZpNodeOrigin::ownerText(this));
  fetch_->ref();
  // An empty list leaves an idle fetch in place, against which the next url event is still
  // compared.
  if (count > 0) fetch_->beginMultiFetch();
}

void ZpImageTexture::stopFetch() {
  if (fetch_ == nullptr) return;
  // The fetch may outlive this reference while a callback runs in it, so it must forget the node
  // first.
  fetch_->detach();
  fetch_->unref();
  fetch_ = nullptr;
}

void ZpImageTexture::releaseDownload() {
  if (download_ != nullptr) download_->unref();
  download_ = nullptr;
}

void ZpImageTexture::releaseTexture() {
  if (KelTexture* texture = ZpTextureNode::getKelTexture()) {
    ZpSceneManager* manager = getSceneMgr();
    ZpRenderer* renderer = manager != nullptr ? manager->getRenderer() : nullptr;
    if (renderer != nullptr)
      renderer->releaseTexture(texture);
    else
      texture->release();
  }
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

bool ZpImageTexture::takeDelivery(ZpFetchRequest* request) {
  VbString const file = request->getTempFileName();
  char const* const url = request->getURL().getString();
  ZpSceneManager* manager = getSceneMgr();
  ZpRenderer* renderer = manager != nullptr ? manager->getRenderer() : nullptr;
  long read = 1;
  if (renderer == nullptr || renderer->getFactory() == nullptr) {
    // No view yet: the first draw makes the texture of the kept download.
    read = ZpTextureImage::check(file.getString(), url);
    if (read == 1) {
      // Referenced before the old download is let go, which keeps it alive even if both are the
      // same request.
      request->ref();
      releaseDownload();
      download_ = request;
      // With no texture in place, the next getKelTexture makes one from the new download.
      releaseTexture();
    }
  } else {
    ZpFetchRequest* const previous = download_;
    request->ref();
    // makeTexture reads download_, so the request is put there on trial. If it does not read, the
    // previous download comes back, and the texture made from it was not touched.
    download_ = request;
    read = makeTexture();
    if (read == 1) {
      if (previous != nullptr) previous->unref();
    } else {
      download_ = previous;
      request->unref();
    }
  }
  if (read != 1 && read != -9) {
    ZpNodeAtWork const atWork(this);
    ZpLog::postWarn(0x80000516u, "Error reading image %s", url);
  }
  return read == 1;
}

long ZpImageTexture::makeTexture() {
  ZpSceneManager* manager = getSceneMgr();
  ZpRenderer* renderer = manager != nullptr ? manager->getRenderer() : nullptr;
  if (renderer == nullptr || renderer->getFactory() == nullptr || download_ == nullptr) return 0;
  // What refuses the texture names this node.
  ZpNodeAtWork const atWork(this);
  VbString const file = download_->getTempFileName();
  ZpTextureFiles::Texture const texture = renderer->textureOfFile(download_->getURL().getString(), file.getString());
  // Returning before releaseTexture leaves the present texture in use when the new file does not
  // read.
  if (texture.read != 1) return texture.read;
  releaseTexture();
  if (texture.object == nullptr) {
    ZpLog::postWarn(0xc0000501u, "Error adding texture.");
    imageFlags_ = 0;
    // The file did read, so the answer is 1 and takeDelivery keeps the download.
    return 1;
  }
  // Set before the announcement, so that a holder asking for the flags then gets those of the new
  // image.
  imageFlags_ = texture.binaryAlpha;
  announceTexture(texture.object, texture.components);
  zpRequestRedraw(this);
  return 1;
}

KelTexture* ZpImageTexture::getKelTexture() {
  if (ZpTextureNode::getKelTexture() == nullptr && download_ != nullptr) {
    long const read = makeTexture();
    // 0 means there is no view yet, and the download waits for a later draw. Another failure lets
    // it go, so the read is not repeated at every draw.
    if (read != 1 && read != 0) {
      // Read once already, the file no longer reads (a back-end with other limits, or no
      // room left in the world's textures, told already): the world goes on without it.
      VbString const url = download_->getURL();
      // The url was copied first, since this may drop the last reference to the request.
      releaseDownload();
      ZpNodeAtWork const atWork(this);
      if (read != ZpTextureFiles::kRefused) ZpLog::postWarn(0x80000516u, "Error reading image %s", url.getString());
    }
  }
  return ZpTextureNode::getKelTexture();
}
