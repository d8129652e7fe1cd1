/*
 * Fetches the image for one side of a Background's box and turns it into the texture, material and
 * face set that draw it. startFetch begins the download from the owner's URL list, and
 * takeDelivery keeps the delivered request and makes the texture, or only checks the file while
 * there is no renderer. The kept request is what lets prepare build the render objects later or
 * again, so it outlives them. restart throws all of this away and begins anew.
 */
#include "ZpBackgroundFace.h"

#include <new>
#include <vector>

#include "KelFaceSet.h"
#include "KelFactory.h"
#include "KelMaterial.h"
#include "KelTexture.h"
#include "ZpBackground.h"
#include "VbString.h"
#include "ZpBackgroundFaceFetch.h"
#include "ZpFetchRequest.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeOrigin.h"
#include "ZpTextureImage.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"

namespace {

template <class T>
void drop(T*& object) {
  if (object != nullptr) object->release();
  object = nullptr;
}

void dropRequest(ZpFetchRequest*& request) {
  if (request != nullptr) request->unref();
  request = nullptr;
}

}  // namespace

ZpBackgroundFace::ZpBackgroundFace(ZpBackground* owner, int32_t faceNumber, int32_t baseURLIndex)
    : owner_(owner), faceNumber_(faceNumber), baseURLIndex_(baseURLIndex) {}

ZpBackgroundFace::~ZpBackgroundFace() {
  dropDownload();
  releaseRenderObjects();
  dropRequest(current_);
}

// The order is that of the owner's face numbers. tellUnreadable puts "Url" after the word, so face
// 2 is reported as backUrl; a number out of range gives an empty word.
char const* ZpBackgroundFace::wordOf(int32_t faceNumber) {
  static char const* const words[] = {"front", "bottom", "back", "left", "right", "top"};
  return faceNumber >= 0 && faceNumber < 6 ? words[faceNumber] : "";
}

void ZpBackgroundFace::dropDownload() {
  if (fetch_ == nullptr) return;
  // The fetch was given a pointer to this face, so it is detached before the reference goes, in
  // case others still hold it.
  fetch_->detach();
  fetch_->unref();
  fetch_ = nullptr;
}

void ZpBackgroundFace::releaseTexture() {
  // Once a renderer is known the texture goes back through it, as makeTexture got it from there.
  if (texture_ != nullptr && renderer_ != nullptr)
    renderer_->releaseTexture(texture_);
  else if (texture_ != nullptr)
    texture_->release();
  texture_ = nullptr;
}

void ZpBackgroundFace::releaseRenderObjects() {
  releaseTexture();
  drop(material_);
  drop(faceSet_);
}

void ZpBackgroundFace::startFetch() {
  dropDownload();
  std::vector<VbString> const urls = owner_->getFaceUrls(faceNumber_);
  if (urls.empty() || sceneManager_ == nullptr) return;
  auto* fetch = new (std::nothrow)
      ZpBackgroundFaceFetch(this, faceNumber_, sceneManager_, urls.data(), urls.size(), baseURLIndex_);
  if (fetch == nullptr) {
    ZpLog::postWarn(0xffffffffu, "Background could not allocate memory");
    return;
  }
  fetch->setOwner(ZpNodeOrigin::ownerText(owner_));
  // This reference belongs to fetch_ and is given up in dropDownload.
  fetch->ref();
  // In place before the list starts: a data: URL is delivered during beginMultiFetch.
  fetch_ = fetch;
  fetch->beginMultiFetch();
}

// Unlike startFetch alone, this also forgets the present image, so prepare answers false until a
// new one is delivered.
void ZpBackgroundFace::restart() {
  dropDownload();
  releaseRenderObjects();
  dropRequest(current_);
  translucent_ = 0;
  startFetch();
}

// Returns 1 if the image was accepted and 0 if not.
uint32_t ZpBackgroundFace::takeDelivery(ZpFetchRequest* request) {
  if (renderer_ == nullptr && sceneManager_ != nullptr) renderer_ = sceneManager_->getRenderer();
  if (request == nullptr) return 0;
  // Referenced before the old request is dropped, so that delivering the same request twice cannot
  // free it in between.
  request->ref();
  dropRequest(current_);
  current_ = request;
  VbString const file = current_->getTempFileName();
  if (renderer_ == nullptr) {
    // A world loaded before any view: the file is kept and becomes a texture when a
    // renderer first draws the Background.
    long const read = ZpTextureImage::check(file.getString(), current_->getURL().getString());
    if (read != 1) {
      // A result of -9 refuses the image as well, but without a warning.
      if (read != -9) tellUnreadable(current_->getURL());
      dropRequest(current_);
      return 0;
    }
    owner_->contentChanged();
    return 1;
  }
  long const read = makeTexture();
  if (read != 1) {
    if (read != -9) tellUnreadable(current_->getURL());
    dropRequest(current_);
    return 0;
  }
  // The file was read but a render object is missing. The request is kept, and prepare tries again
  // if material_ is null.
  if (texture_ == nullptr || material_ == nullptr) return 0;
  owner_->countFaceTextures();
  if (sceneManager_ != nullptr) sceneManager_->requestRedraw(0);
  return 1;
}

// Needs current_ and renderer_ to be set. A result of 1 means that the file was read, not that the
// texture and material exist; other values are the reader's refusal.
long ZpBackgroundFace::makeTexture() {
  // What refuses the texture names the Background.
  ZpNodeAtWork const atWork(owner_);
  VbString const file = current_->getTempFileName();
  ZpTextureFiles::Texture const texture = renderer_->textureOfFile(current_->getURL().getString(), file.getString());
  // Returns before anything held is changed, so a refused file leaves the earlier texture and
  // material in place.
  if (texture.read != 1) return texture.read;
  // Images with two or four components carry alpha.
  translucent_ = texture.components == 2 || texture.components == 4 ? 1 : 0;
  releaseTexture();
  owner_->contentChanged();
  texture_ = texture.object;
  if (texture_ == nullptr) {
    ZpLog::postError(kNoTexture, "Error adding texture.");
    return 1;
  }
  drop(material_);
  // Told before the material is created, so that the owner knows which back-end view the objects
  // belong to.
  owner_->useViewOf(renderer_);
  KelFactory* const factory = renderer_->getFactory();
  material_ = factory != nullptr ? static_cast<KelMaterial*>(factory->create(static_cast<int>(KelObjectType::Material)))
                                 : nullptr;
  if (material_ == nullptr) {
    ZpLog::postWarn(0xffffffffu, "Background could not allocate memory");
    return 1;
  }
  material_->resetDefaults();
  material_->setTexture(texture_);
  return 1;
}

void ZpBackgroundFace::tellUnreadable(VbString const& url) const {
  // The world goes on without the face: a warning about the Background, with its URL.
  ZpNodeAtWork const atWork(owner_);
  ZpLog::postWarn(kBadImage, "Error reading image %s for %sUrl", url.getString(), wordOf(faceNumber_));
}

void ZpBackgroundFace::ensureFaceSet() {
  if (faceSet_ == nullptr && renderer_ != nullptr) faceSet_ = renderer_->createBackgroundFace(faceNumber_);
}

// True promises a face set. Without a kept request there is nothing to draw, and the answer is
// false.
bool ZpBackgroundFace::prepare(ZpRenderer* renderer) {
  if (current_ == nullptr) return false;
  if (renderer_ == nullptr) renderer_ = renderer;
  ensureFaceSet();
  if (material_ == nullptr) {
    // The render objects went with an earlier back-end view: the kept file is read again.
    if (makeTexture() != 1) {
      // The warning needs the URL, so it comes before the request is dropped. After that the first
      // test above ends later calls, and the warning is not repeated every frame.
      tellUnreadable(current_->getURL());
      dropRequest(current_);
      return false;
    }
  }
  return faceSet_ != nullptr;
}

// makeTexture does not set the repeat, so a texture made later needs this call again.
void ZpBackgroundFace::wrapTexture() {
  if (texture_ != nullptr) texture_->setRepeat(1, 1);
}
